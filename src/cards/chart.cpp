#include "cards/chart.hpp"

#include "foundation/float_text.hpp"
#include "foundation/unicode.hpp"

#include <algorithm>
#include <cmath>

namespace ovrane::cards {

namespace fd = ovrane::foundation;

namespace {

using Palette = std::array<std::string_view, 6>;

// The separator of a data line: the first kind of these that occurs.
std::optional<std::size_t> separator_of(std::string_view line) {
    for (char c : {'\t', '|', ':', '='})
        if (std::size_t at = line.rfind(c); at != std::string_view::npos) return at;
    if (std::size_t at = line.rfind(", "); at != std::string_view::npos) return at;
    if (std::size_t at = line.find(','); at != std::string_view::npos) return at;
    if (std::size_t at = line.rfind(' '); at != std::string_view::npos) return at;
    return std::nullopt;
}

bool time_like(const std::vector<ChartPoint>& points) {
    static constexpr std::array<std::string_view, 12> MONTHS{"jan", "feb", "mar", "apr", "may", "jun",
                                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    if (points.size() < 4) return false;
    return std::all_of(points.begin(), points.end(), [](const ChartPoint& p) {
        if (p.label.empty()) return false;
        if (p.label[0] >= '0' && p.label[0] <= '9') return true;
        std::string lower = fd::to_lower_full(p.label);
        return std::any_of(MONTHS.begin(), MONTHS.end(), [&](std::string_view m) { return lower.starts_with(m); });
    });
}

std::string_view colour(const Palette& palette, std::size_t i) { return palette[i % 6]; }

// Raises x to `low` when smaller; a NaN (from infinite typed values) gives `low`.
double at_least(double x, double low) { return x >= low ? x : low; }

std::string bars_html(const std::vector<ChartPoint>& points, const Palette& palette, double vmax) {
    const float step = std::min(2.4f / static_cast<float>(points.size()), 0.18f);
    std::string out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ChartPoint& p = points[i];
        const float t = static_cast<float>(i) * step + 0.35f;
        const double width = at_least(std::fabs(p.number.value) / vmax * 100.0, 1.5);
        out += "<div class=\"row a\" style=\"" + delay_text(t - 0.15f) + "\"><div class=\"lab\">" + escape_html(p.label) +
               "</div><div class=\"track\"><div class=\"bar a\" style=\"width:" + one_decimal(width) +
               "%;background:" + std::string(colour(palette, i)) + ";--anim:growx;--dur:1.1s;" + delay_text(t) +
               "\"></div></div><div class=\"val\">" + count_span(p.number, t, 1.1f) + "</div></div>";
    }
    return out;
}

constexpr std::string_view BARS_CSS =
    ".row{display:grid;grid-template-columns:minmax(160px,30%) 1fr auto;align-items:center;gap:24px;margin:20px 0}"
    ".lab{font-size:38px;font-weight:600;text-align:right}.track{height:58px;border-radius:14px;background:var(--panel)}"
    ".bar{height:100%;border-radius:14px;transform-origin:left}.val{font-size:40px;font-weight:800;min-width:120px}";

// A narrow card has no room for a label column: each label stands over its bar.
constexpr std::string_view BARS_NARROW_CSS =
    ".row{grid-template-columns:minmax(0,1fr) auto;grid-template-areas:'lab lab' 'track val';gap:8px 18px;"
    "margin:16px 0}.lab{grid-area:lab;font-size:30px;text-align:left}.track{grid-area:track;height:44px}"
    ".val{grid-area:val;font-size:32px}";

constexpr std::string_view COLUMNS_CSS =
    ".cols{display:flex;align-items:flex-end;gap:18px;height:380px;border-bottom:3px solid var(--line);padding:0 6px}"
    ".col{flex:1;min-width:0;display:flex;flex-direction:column;align-items:center;justify-content:flex-end;height:100%}"
    ".colv{font-size:28px;font-weight:700;margin-bottom:10px;white-space:nowrap}"
    ".colb{width:100%;height:var(--v);border-radius:10px 10px 4px 4px;transform-origin:bottom}"
    ".labs{display:flex;gap:18px;padding:12px 6px 0}"
    ".labs div{flex:1;min-width:0;text-align:center;font-size:24px;font-weight:600;color:var(--muted)}";

// In a narrow card the columns would be slivers under labels they cannot
// hold: each point becomes a row of one grid instead, its label, then its bar
// growing rightwards, then its value.
constexpr std::string_view COLUMNS_NARROW_CSS =
    ".cc{display:grid;grid-template-columns:fit-content(40%) minmax(0,1fr) auto;gap:14px 16px;align-items:center}"
    ".cols,.labs,.col{display:contents}.labs div{grid-column:1;grid-row:var(--r);text-align:right;font-size:26px;"
    "color:var(--ink)}.colb{grid-column:2;grid-row:var(--r);width:var(--v);height:40px;"
    "border-radius:4px 10px 10px 4px;transform-origin:left;--anim:growx!important}.colv{grid-column:3;"
    "grid-row:var(--r);margin:0;font-size:26px}";

// At the narrowest a label beside its bar would leave the bar no room or
// break its words: each label stands over its bar ("--lr" and "--br" are
// the two rows of a point).
constexpr std::string_view COLUMNS_NARROWEST_CSS =
    ".cc{grid-template-columns:minmax(0,1fr) auto;gap:6px 16px}.labs div{grid-column:1/-1;grid-row:var(--lr);"
    "text-align:left}.colb{grid-column:1;grid-row:var(--br)}.colv{grid-column:2;grid-row:var(--br)}"
    ".colv{margin-bottom:8px}";

constexpr std::string_view DENSE_COLUMNS_CSS =
    ".cols{display:flex;align-items:flex-end;gap:2px;height:400px;border-bottom:3px solid var(--line);padding:0 6px}"
    ".col{flex:1;min-width:0;display:flex;flex-direction:column;justify-content:flex-end;height:100%}"
    ".colv{display:none}.colb{width:100%;height:var(--v);border-radius:3px 3px 0 0;transform-origin:bottom}"
    ".labs{display:grid;grid-template-columns:repeat(var(--n),minmax(0,1fr));gap:2px;padding:12px 6px 0}"
    ".labs div{font-size:22px;font-weight:600;color:var(--muted)}";

// Many thin columns stay columns in a narrow card; their few labels turn to
// read upwards, so that each keeps to its own column.
constexpr std::string_view DENSE_COLUMNS_NARROW_CSS =
    ".cols{height:320px}.labs div{writing-mode:vertical-rl;transform:rotate(180deg);text-align:right;"
    "font-size:20px;min-width:max-content}";

// Columns with this many points or more are drawn narrow, in one colour,
// without values and with only some labels.
constexpr std::size_t DENSE_COLUMNS = 25;

std::string columns_html(const std::vector<ChartPoint>& points, const Palette& palette, double vmax) {
    const std::size_t n = points.size();
    const bool dense = n >= DENSE_COLUMNS;
    const float step = std::min(2.4f / static_cast<float>(n), 0.14f);
    // "--v" is the column's length, "--r" its row when a narrow card lays the
    // points out as rows.
    std::string out = "<div class=\"cc\"><div class=\"cols\">";
    for (std::size_t i = 0; i < n; ++i) {
        const ChartPoint& p = points[i];
        const float t = static_cast<float>(i) * step + 0.35f;
        const double height = at_least(std::fabs(p.number.value) / vmax * 100.0, 1.0);
        const std::string row = std::to_string(i + 1);
        out += "<div class=\"col\" style=\"--r:" + row + ";--br:" + std::to_string(2 * i + 2) +
               "\"><div class=\"colv a\" style=\"" + delay_text(t + 0.3f) +
               ";--anim:fade\">" + count_span(p.number, t, 1.0f) + "</div><div class=\"colb a\" style=\"--v:" +
               one_decimal(height) + "%;background:" + std::string(dense ? palette[0] : colour(palette, i)) + ";" +
               delay_text(t) + ";--anim:growy;--dur:1s\"></div></div>";
    }
    // Dense columns are labelled every k-th, each label over the k columns
    // up to the next one.
    out += dense ? "</div><div class=\"labs\" style=\"--n:" + std::to_string(n) + "\">" : "</div><div class=\"labs\">";
    const std::size_t k = dense ? (n + 8) / 9 : 1;
    for (std::size_t i = 0; i < n; i += k) {
        const float t = static_cast<float>(i) * step + 0.3f;
        const std::string place = dense ? "grid-column:span " + std::to_string(std::min(k, n - i))
                                        : "--r:" + std::to_string(i + 1) + ";--lr:" + std::to_string(2 * i + 1);
        out += "<div class=\"a\" style=\"" + place + ";" + delay_text(t) + ";--anim:fade\">" +
               escape_html(points[i].label) + "</div>";
    }
    out += "</div></div>";
    return out;
}

constexpr std::string_view LINE_CSS =
    ".chart svg{width:100%;height:auto;overflow:visible}.chart text{font-family:var(--font);fill:var(--ink)}"
    ".ln{fill:none;stroke-width:7;stroke-linecap:round;stroke-linejoin:round;stroke-dasharray:1}.area{opacity:.16}"
    ".grid{stroke:var(--line);stroke-width:2}";

std::string line_html(const std::vector<ChartPoint>& points, const Palette& palette) {
    const std::size_t n = points.size();
    double lo = points[0].number.value, hi = points[0].number.value;
    for (const ChartPoint& p : points) {
        lo = std::min(lo, p.number.value);
        hi = std::max(hi, p.number.value);
    }
    lo = std::min(lo, 0.0);
    const double range = at_least(hi - lo, 1e-9);
    const std::size_t d = std::max<std::size_t>(n - 1, 1);
    const std::string c1(palette[0]);

    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < n; ++i) {
        xs.push_back(920.0 * static_cast<double>(i) / static_cast<double>(d) + 40.0);
        ys.push_back(380.0 - 310.0 * (points[i].number.value - lo) / range);
    }
    std::string path;
    for (std::size_t i = 0; i < n; ++i) path += (i == 0 ? "M" : "L") + one_decimal(xs[i]) + "," + one_decimal(ys[i]);
    const std::string area = path + "L" + one_decimal(xs.back()) + ",380.0L" + one_decimal(xs.front()) + ",380.0Z";

    std::string out = "<div class=\"chart\"><svg viewBox=\"0 0 1000 470\">";
    for (double y : {70.0, 70.0 + 310.0 / 3.0, 70.0 + 2.0 * 310.0 / 3.0, 380.0}) {
        const std::string ys_text = one_decimal(y);
        out += "<line class=\"grid a\" style=\"--anim:fade;--d:0.20s\" x1=\"40\" x2=\"960\" y1=\"" + ys_text +
               "\" y2=\"" + ys_text + "\"/>";
    }
    out += "<path class=\"area a\" style=\"fill:" + c1 + ";--anim:fade;--dur:1s;" + delay_text(1.6f) + "\" d=\"" + area +
           "\"/>";
    out += "<path class=\"ln a\" pathLength=\"1\" style=\"stroke:" + c1 + ";--anim:draw;--dur:1.8s;" + delay_text(0.3f) +
           "\" d=\"" + path + "\"/>";
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) * 1.8f / static_cast<float>(d) + 0.3f;
        const std::string x = one_decimal(xs[i]), y = one_decimal(ys[i]);
        out += "<g class=\"a\" style=\"--anim:pop;transform-origin:" + x + "px " + y + "px;" + delay_text(t) +
               "\"><circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"11\" fill=\"" + c1 +
               "\" stroke=\"white\" stroke-width=\"4\"/><text x=\"" + x + "\" y=\"" + one_decimal(ys[i] - 24.0) +
               "\" text-anchor=\"middle\" font-size=\"26\" font-weight=\"700\">" +
               escape_html(number_text(points[i].number)) + "</text></g>";
        out += "<text class=\"a\" style=\"--anim:fade;" + delay_text(0.2f) + "\" x=\"" + x +
               "\" y=\"430.0\" text-anchor=\"middle\" font-size=\"24\" opacity=\".7\">" + escape_html(points[i].label) +
               "</text>";
    }
    out += "</svg></div>";
    return out;
}

constexpr std::string_view PIE_CSS =
    ".pie{display:flex;align-items:center;gap:56px}.pie svg{width:380px;height:380px;flex:none;transform:rotate(-90deg)}"
    ".legend{flex:1;min-width:0}.li{display:flex;align-items:center;gap:16px;font-size:30px;margin:14px 0}"
    ".li span+span{min-width:0}.dot{width:24px;height:24px;border-radius:6px;flex:none}"
    ".li b{margin-left:auto;font-weight:700}.mid{font-size:64px;font-weight:800}";

// Beside the circle a narrow card leaves the legend no room: it goes under it.
constexpr std::string_view PIE_NARROW_CSS =
    ".pie{flex-direction:column;align-items:stretch;gap:24px}.pie>div:first-child{align-self:center}"
    ".li{font-size:28px;margin:12px 0}";
// A narrow card is seen in a tall or square frame, its legend far smaller
// than the frame's other words: a short legend is set as large as they read,
// as far as the card's width leaves its words whole: from the body size at
// the narrowest cards (seen close enough for it) up to 50 px from 560 wide.
constexpr std::string_view PIE_SHORT_LEGEND_NARROW_CSS =
    ".li{font-size:clamp(28px,calc((var(--w) - 400px) * 0.1375 + 28px),50px);margin:10px 0}"
    ".dot{width:30px;height:30px}";
// The most points whose legend is set large: more would pass the tallest card.
constexpr std::size_t kShortLegend = 4;

std::string pie_html(const std::vector<ChartPoint>& points, const Palette& palette, bool donut) {
    const std::size_t n = points.size();
    double total = 0.0;
    for (const ChartPoint& p : points) total += std::max(p.number.value, 0.0);
    if (!(total > 1e-9)) total = 1e-9;
    const double radius = donut ? 150.0 : 75.0;
    const double width = donut ? 56.0 : 150.0;
    const float step = std::min(2.4f / static_cast<float>(n), 0.35f);
    auto start = [&](std::size_t i) { return static_cast<float>(i) * step + 0.3f; };

    std::string out = "<div class=\"pie\"><div style=\"position:relative\"><svg viewBox=\"0 0 380 380\">";
    double before = 0.0;  // shares of the earlier points
    for (std::size_t i = 0; i < n; ++i) {
        const double share = std::max(points[i].number.value, 0.0) / total * 100.0;
        const double dash = at_least(share - 0.4, 0.1);
        out += "<circle class=\"a\" pathLength=\"100\" cx=\"190\" cy=\"190\" r=\"" + fd::plain_text(radius) +
               "\" fill=\"none\" stroke=\"" + std::string(colour(palette, i)) + "\" stroke-width=\"" +
               fd::plain_text(width) + "\" stroke-dasharray=\"" + two_decimals(dash) + " 100\" stroke-dashoffset=\"" +
               two_decimals(-before) + "\" style=\"--anim:seg;--dur:.9s;" + delay_text(start(i)) + "\"/>";
        before += share;
    }
    out += "</svg>";
    if (donut) {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < n; ++i)
            if (points[i].number.value >= points[largest].number.value) largest = i;
        out += "<div class=\"mid a\" style=\"position:absolute;inset:0;display:flex;align-items:center;"
               "justify-content:center;--anim:pop;" +
               delay_text(0.5f) + "\">" + count_span(points[largest].number, 0.5f, 1.2f) + "</div>";
    }
    out += "</div><div class=\"legend\">";
    for (std::size_t i = 0; i < n; ++i) {
        out += "<div class=\"li a\" style=\"--anim:left;" + delay_text(start(i)) +
               "\"><span class=\"dot\" style=\"background:" + std::string(colour(palette, i)) + "\"></span><span>" +
               escape_html(points[i].label) + "</span><b>" + count_span(points[i].number, start(i), 0.9f) +
               "</b></div>";
    }
    out += "</div></div>";
    return out;
}

}  // namespace

std::vector<ChartPoint> parse_chart_data(std::string_view text) {
    std::vector<ChartPoint> points;
    for (std::string_view line : split_lines(text)) {
        line = fd::trim_white_space(line);
        if (line.empty()) continue;
        std::optional<std::size_t> at = separator_of(line);
        if (!at) continue;
        std::optional<NumberText> number = parse_number_text(line.substr(*at + 1));
        if (!number) continue;
        points.push_back({std::string(fd::trim_white_space(line.substr(0, *at))), std::move(*number)});
    }
    return points;
}

std::string_view choose_chart_style(const std::vector<ChartPoint>& points) {
    const bool by_time = time_like(points);
    const bool percentages = std::all_of(points.begin(), points.end(), [](const ChartPoint& p) {
        return p.number.value >= 0.0 && fd::trim_white_space(p.number.suffix) == "%";
    });
    if (percentages) {
        if (by_time) return "line";
        double sum = 0.0;
        for (const ChartPoint& p : points) sum += p.number.value;
        if (points.size() < 7 && std::fabs(sum - 100.0) < 1.5) return "donut";
    } else if (by_time) {
        return "line";
    }
    return points.size() < 8 ? "bars" : "columns";
}

CardHtml chart_card_html(const Fields& fields, const Palette& palette) {
    const std::vector<ChartPoint> points = parse_chart_data(field(fields, "data"));
    CardHtml html;
    html.body = card_title_html(fields);
    if (points.empty()) {
        html.body += "<p class=\"muted\" style=\"font-size:30px\">Add numbers, one per line: label, value</p>";
        return html;
    }
    std::string_view style = field(fields, "style");
    if (style != "bars" && style != "columns" && style != "line" && style != "donut" && style != "pie")
        style = choose_chart_style(points);

    double vmax = 0.0;
    for (const ChartPoint& p : points) vmax = std::max(vmax, std::fabs(p.number.value));
    if (!(vmax > 1e-9)) vmax = 1e-9;

    if (style == "bars") {
        html.body += bars_html(points, palette, vmax);
        // Every row's value column is as wide as the widest value, so that
        // the tracks, and the bars' scale, end alike.
        double widest = 0.0;
        for (const ChartPoint& p : points) widest = std::max(widest, em_width(number_text(p.number)));
        html.css = std::string(BARS_CSS) + ".val{min-width:max(120px," + two_decimals(widest) + "em)}" +
                   narrow_card_css(std::string(BARS_NARROW_CSS) + ".val{min-width:" + two_decimals(widest) + "em}");
    } else if (style == "columns") {
        html.body += columns_html(points, palette, vmax);
        const bool dense = points.size() >= DENSE_COLUMNS;
        html.css = std::string(dense ? DENSE_COLUMNS_CSS : COLUMNS_CSS) +
                   narrow_card_css(dense ? DENSE_COLUMNS_NARROW_CSS : COLUMNS_NARROW_CSS) +
                   (dense ? std::string() : narrowest_card_css(COLUMNS_NARROWEST_CSS));
    } else if (style == "line") {
        // Drawn to scale: the same picture at any width.
        html.body += line_html(points, palette);
        html.css = LINE_CSS;
    } else {
        html.body += pie_html(points, palette, style == "donut");
        // Each value counts up from 0: its column is as wide as the widest
        // value from the start, or the labels beside it would wrap again as
        // it grows, past the height the card was measured at.
        double widest = 0.0;
        for (const ChartPoint& p : points) widest = std::max(widest, em_width(number_text(p.number)));
        html.css = std::string(PIE_CSS) + ".li b{min-width:" + two_decimals(widest) + "em;text-align:right}" +
                   narrow_card_css(PIE_NARROW_CSS);
        if (points.size() <= kShortLegend) html.css += narrow_card_css(PIE_SHORT_LEGEND_NARROW_CSS);
    }
    return html;
}

}  // namespace ovrane::cards
