/*
 * Builds the body and CSS of each card template from the user's fields. card_to_html is the entry:
 * it resolves the template key and calls one builder, or hands back the user's own HTML and CSS.
 * The builders share a pattern: split the fields into items, derive a time step from their number,
 * and write elements of class "a" with inline delays. The motion itself comes from the page's base
 * CSS, which supplies the keyframes and colour variables used here. Rules for narrow cards are
 * appended after the general ones so that they win.
 */
#include "cards/templates.hpp"

#include "cards/chart.hpp"
#include "cards/code.hpp"
#include "cards/tex.hpp"
#include "foundation/unicode.hpp"
#include "model/card_templates.hpp"

#include <algorithm>
#include <optional>

namespace ovrane::cards {

namespace fd = ovrane::foundation;

namespace {

// Times are computed in 32-bit floats in the order the templates give them.
float count_of(std::size_t n) { return static_cast<float>(std::max<std::size_t>(n, 1)); }

// The text after its leading run of any of the given characters.
std::string_view without_leading(std::string_view text, std::u32string_view chars) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Decoding moves a copy, so pos still points at the first character outside the set when
        // the loop stops. White space is not skipped unless it is in the set: "- Milk" without "-"
        // is " Milk", which the caller trims.
        std::size_t next = pos;
        if (chars.find(fd::decode_utf8(text, next)) == std::u32string_view::npos) break;
        pos = next;
    }
    return text.substr(pos);
}

// The longest run of characters between white space.
std::string_view longest_word(std::string_view text) {
    std::string_view longest;
    // The strict comparison keeps the first of equally long words; text without words gives an
    // empty view.
    for (std::string_view word : fd::split_white_space(text))
        if (fd::utf8_length(word) > fd::utf8_length(longest)) longest = word;
    return longest;
}

// ---- Stat ----

CardHtml stat_html(const Fields& fields) {
    const std::string_view value = fd::trim_white_space(field(fields, "value"));
    // A value that parses as a number is written as a counter element, any other as escaped text
    // that only pops in.
    const std::optional<NumberText> number = parse_number_text(value);
    const std::string big = number ? count_span(*number, 0.2f, 1.6f) : escape_html(value);
    // The value as it shows when counted up sets its type size: on one line
    // when that leaves it at least 96 px ("--em", its width in ems), else
    // wrapped at its spaces with its longest word ("--ew") still on a line.
    const std::string shown = number ? number_text(*number) : std::string(value);
    CardHtml html;
    // The underline is drawn by giving its path a length of 1: the dash of 1 in the CSS then
    // covers it whole, and the "draw" keyframes move that dash in from an offset of 1, whatever
    // the path's real length.
    html.body = "<div class=\"big a\" style=\"--anim:pop;--dur:.8s;--em:" + two_decimals(em_width(shown)) +
                ";--ew:" + two_decimals(em_width(longest_word(shown))) + "\">" + big +
                "</div><svg class=\"sw\" viewBox=\"0 0 600 34\" preserveAspectRatio=\"none\"><path class=\"a\" "
                "pathLength=\"1\" style=\"--anim:draw;--dur:.9s;" +
                delay_text(1.2f) + "\" d=\"M6,24 C150,6 420,4 594,20\"/></svg><div class=\"label a\" style=\"" +
                delay_text(1.4f) + "\">" + stars_to_strong(fd::trim_white_space(field(fields, "label"))) + "</div>";
    const std::string_view note = fd::trim_white_space(field(fields, "note"));
    // Only the note is left out when empty; the label's element is written in either case.
    if (!note.empty())
        html.body += "<div class=\"note muted a\" style=\"--anim:fade;" + delay_text(2.0f) + "\">" + escape_html(note) +
                     "</div>";
    // With --w at 1000px, 920px are free. A width of 5 em gives 184px. At 12 em the quotient is
    // about 77px, so the 96px floor applies and the value wraps, unless its longest word needs
    // less: at 11.5 em that word brings the size down to 80px.
    html.css =
        "#card{text-align:center}.big{font-size:min(210px,max(96px,calc((var(--w) - 80px) / var(--em))),"
        "calc((var(--w) - 80px) / var(--ew)));font-weight:800;"
        "line-height:1;color:var(--c1);letter-spacing:-.03em}.sw{display:block;margin:6px auto 22px;width:60%;"
        "height:34px;overflow:visible}.sw path{fill:none;stroke:var(--c1);stroke-width:7;stroke-linecap:round;"
        "stroke-dasharray:1;opacity:.7}.label{font-size:44px;font-weight:600;line-height:1.25;max-width:92%;"
        "margin:0 auto}.note{font-size:24px;margin-top:22px}" +
        narrow_card_css(".label{font-size:36px}.note{font-size:22px}");
    return html;
}

// ---- Table ----

// The text without its "**" highlight markers.
std::string without_stars(std::string_view text) {
    std::string out;
    // Each round copies what precedes a marker and moves text past it, so "a **b** c" becomes "a b
    // c". A marker without a partner is removed too.
    for (std::size_t at = text.find("**"); at != text.npos; at = text.find("**")) {
        out += text.substr(0, at);
        text.remove_prefix(at + 2);
    }
    out += text;
    return out;
}

// A cell shows a number when its text holds one with at most a one-byte sign
// or currency before it and at most two bytes of unit after it.
bool is_numeric_cell(std::string_view cell) {
    const std::optional<NumberText> number = parse_number_text(cell);
    // The sizes are bytes after trimming, so a three-byte currency sign such as the euro's is over
    // the prefix limit and leaves the cell as text.
    return number && fd::trim_white_space(number->prefix).size() < 2 &&
           fd::trim_white_space(number->suffix).size() < 3;
}

// A Markdown rule line such as "|---|:--:|".
bool is_rule_line(std::string_view row) {
    // A single character outside the set makes the row data. A row with no characters passes as a
    // rule line, so table_cells drops blank rows by the same test.
    for (std::size_t pos = 0; pos < row.size();) {
        const char32_t c = fd::decode_utf8(row, pos);
        if (c != U'-' && c != U':' && c != U' ' && c != U'|' && !fd::is_white_space(c)) return false;
    }
    return true;
}

// The first row left after table_cells is the header and fixes the number of columns; the others
// become body rows that slide in one by one. With no rows the card holds just its title.
CardHtml table_html(const Fields& fields) {
    std::vector<std::string_view> lines;
    for (std::string_view line : split_lines(field(fields, "rows")))
        if (!fd::trim_white_space(line).empty()) lines.push_back(line);
    const auto any_has = [&](char c) {
        return std::any_of(lines.begin(), lines.end(), [c](std::string_view l) { return l.find(c) != l.npos; });
    };
    // One separator serves the whole table, and a single occurrence in any line selects it. With a
    // pipe anywhere, commas and tabs stay part of the cells' text.
    const char separator = any_has('|') ? '|' : any_has('\t') ? '\t' : ',';
    const std::vector<std::vector<std::string>> rows = table_cells(lines, separator);

    CardHtml html;
    html.body = card_title_html(fields);
    if (!rows.empty()) {
        const std::vector<std::string>& header = rows[0];
        html.body += "<table><thead><tr class=\"a\" style=\"--anim:fade\">";
        for (std::size_t j = 0; j < header.size(); ++j) {
            // A heading is right-aligned only when each body row has a numeric cell in its column;
            // a row too short to reach the column prevents it. The first column is excluded
            // because it names the rows.
            const bool numeric = j > 0 && std::all_of(rows.begin() + 1, rows.end(), [j](const auto& row) {
                                     return j < row.size() && is_numeric_cell(row[j]);
                                 });
            html.body += std::string("<th") + (numeric ? " class=\"num\"" : "") + ">" + stars_to_strong(header[j]) +
                         "</th>";
        }
        html.body += "</tr></thead><tbody>";
        // A stacked row names each cell by its column's heading.
        std::vector<std::string> labels(header.size());
        // Columns with an empty heading get no attribute, so the "td[data-label]::before" rule
        // adds no stray colon in the stacked layout. The star markers go because an attribute
        // cannot hold the bold markup.
        for (std::size_t j = 1; j < header.size(); ++j)
            if (!header[j].empty()) labels[j] = " data-label=\"" + escape_html(without_stars(header[j])) + "\"";
        // Five body rows start 0.22 seconds apart, twenty 0.125 apart, so a long table still
        // begins its last row within about 2.5 seconds of the first. With a header alone the step
        // is not used.
        const float step = std::min(2.5f / static_cast<float>(rows.size() - 1), 0.22f);
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            const std::vector<std::string>& row = rows[i + 1];
            const float t = static_cast<float>(i) * step + 0.35f;
            // Reading row[0] needs no check, since table_cells puts at least one cell in each row.
            html.body += "<tr class=\"a\" style=\"--anim:left;" + delay_text(t) + "\"><td>" + stars_to_strong(row[0]) +
                         "</td>";
            // The header's width rules: cells beyond it are dropped and missing ones are written
            // empty, so the rows all have the same number of columns.
            for (std::size_t j = 1; j < header.size(); ++j) {
                const std::string_view cell = j < row.size() ? std::string_view(row[j]) : std::string_view{};
                // Alignment is decided per cell here, so a number in a mixed column is
                // right-aligned even when its heading is not.
                html.body += std::string("<td") + (is_numeric_cell(cell) ? " class=\"num\"" : "") + labels[j] + ">" +
                             stars_to_strong(cell) + "</td>";
            }
            html.body += "</tr>";
        }
        html.body += "</tbody></table>";
    }
    // Both responsive blocks follow the general rules, the narrowest last, because rules of equal
    // weight are settled by order. The stacked layout hides the header row and relies on the
    // data-label attributes written above to name the cells.
    html.css =
        "table{width:100%;border-collapse:collapse;font-size:30px}th{text-align:left;font-weight:700;"
        "padding:14px 18px;border-bottom:4px solid var(--c1)}td{padding:14px 18px;border-bottom:2px solid "
        "var(--line)}th,td{overflow-wrap:anywhere}tbody tr:nth-child(odd) td{background:var(--panel)}"
        ".num{text-align:right}td.num{white-space:nowrap}td:first-child{font-weight:600}" +
        narrow_card_css("table{font-size:24px}th,td{padding:10px 12px}") +
        // At the narrowest, each row is a block of its own: its first cell as
        // a heading, every other cell after its column's name.
        narrowest_card_css("thead{display:none}table,tbody,tr,td{display:block}tbody{border-top:4px solid var(--c1)}"
                           "tr{padding:12px 14px;border-bottom:2px solid var(--line)}"
                           "tbody tr:nth-child(odd){background:var(--panel)}tbody td,tbody tr:nth-child(odd) td{"
                           "padding:3px 0;border:0;background:none}td.num{text-align:left;white-space:normal}"
                           "td:first-child{font-size:26px;margin-bottom:4px}td[data-label]::before{"
                           "content:attr(data-label) ': ';font-weight:600;color:var(--muted)}");
    return html;
}

// ---- Compare ----

CardHtml compare_html(const Fields& fields) {
    // The delays tell the order: the left side at 0 seconds, the badge at 0.5, the right side at
    // 0.9. The left side's points start at 0.4 and follow every 0.25 seconds, so its third point
    // arrives together with the right side.
    CardHtml html;
    html.body = "<div class=\"cmp\">" +
                compare_side_html(field(fields, "left_title"), field(fields, "left"), "var(--c2)", "left", 0.0f) +
                "<div class=\"vs a\" style=\"--anim:pop;" + delay_text(0.5f) + "\">vs</div>" +
                compare_side_html(field(fields, "right_title"), field(fields, "right"), "var(--c1)", "rise", 0.9f) +
                "</div>";
    // minmax(0,1fr) lets both columns shrink below their content's natural width, so one long word
    // cannot push the other side out. The colour "--c" is set on each side by compare_side_html
    // and used for its border, heading and dots.
    html.css =
        ".cmp{display:grid;grid-template-columns:minmax(0,1fr) auto minmax(0,1fr);gap:28px;align-items:stretch}"
        ".side{background:var(--panel);border-radius:22px;padding:30px 34px;border-top:10px solid var(--c)}"
        ".side h2{font-size:44px;margin-bottom:18px;color:var(--c)}.pt{font-size:30px;line-height:1.3;"
        "margin:14px 0;padding-left:44px;position:relative}.pt::before{content:'';position:absolute;left:0;"
        "top:.2em;width:26px;height:26px;border-radius:50%;background:var(--c);opacity:.85}.vs{align-self:center;"
        "width:96px;height:96px;border-radius:50%;background:var(--ink);color:var(--bgc,#fff);display:flex;"
        "align-items:center;justify-content:center;font-size:34px;font-weight:800}" +
        // Side by side the columns would be too thin to read: one above the
        // other, the badge on the seam between them, so that the card stays
        // short enough for a tall frame to show it whole at reading size.
        narrow_card_css(".cmp{grid-template-columns:minmax(0,1fr);gap:0}.vs{justify-self:center;width:64px;"
                        "height:64px;font-size:26px;margin:-22px 0;position:relative;z-index:1}"
                        ".side{padding:26px 30px}.side h2{font-size:38px}"
                        ".pt{font-size:28px}");
    return html;
}

// ---- Steps ----

// Six or more steps, or one long step, are stacked; fewer short ones stand in a row.
constexpr std::size_t STACKED_STEPS = 6;
constexpr std::size_t LONG_STEP_CHARS = 35;

// One body serves both layouts: the markup of the steps is the same, and only the wrapper and line
// classes and the CSS differ. Without items the title and the bare line remain.
CardHtml steps_html(const Fields& fields) {
    const std::vector<std::string> items = list_items(field(fields, "steps"));
    const std::size_t n = items.size();
    // The items still carry their "**" markers here, so these count towards the length of a step.
    const bool vertical = n >= STACKED_STEPS || std::any_of(items.begin(), items.end(), [](const std::string& item) {
                              return fd::utf8_length(item) >= LONG_STEP_CHARS;
                          });
    // Four steps start 0.8 seconds apart, eight 0.4; from ten on the lower limit of 0.35 holds and
    // the whole sequence gets longer.
    const float step = std::clamp(3.2f / count_of(n), 0.35f, 0.8f);
    // The connecting line grows for as long as all the steps take, 3.2 seconds for four, and
    // starts at 0.3 together with the first badge.
    const float line = count_of(n) * step;

    CardHtml html;
    html.body = card_title_html(fields);
    html.body += vertical ? "<div class=\"vs\"><div class=\"vline a\" style=\"--anim:growy;--dur:"
                          : "<div class=\"hs\"><div class=\"hline a\" style=\"--anim:growx;--dur:";
    html.body += two_decimals(line) + "s;" + delay_text(0.3f) + "\"></div>";
    for (std::size_t i = 0; i < n; ++i) {
        // A step's badge pops first and its text follows 0.15 seconds later.
        const float t = static_cast<float>(i) * step + 0.3f;
        html.body += "<div class=\"st\"><div class=\"n a\" style=\"--anim:pop;" + delay_text(t) + "\">" +
                     std::to_string(i + 1) + "</div><div class=\"t a\" style=\"" + delay_text(t + 0.15f) + "\">" +
                     stars_to_strong(items[i]) + "</div></div>";
    }
    html.body += "</div>";
    if (vertical) {
        // The line runs through the badges' middle: 4px padding plus half of 76px is 42, less half
        // the line's 5px is about 39. A change to the badge size or padding needs a new left
        // value.
        html.css =
            ".vs{position:relative;padding-left:4px}.vline{position:absolute;left:39px;top:40px;bottom:40px;"
            "width:5px;background:var(--line);transform-origin:top}.st{display:flex;align-items:center;gap:28px;"
            "margin:18px 0;position:relative}.n{width:76px;height:76px;flex:none;border-radius:50%;"
            "background:var(--c1);color:#fff;font-size:36px;font-weight:800;display:flex;align-items:center;"
            "justify-content:center}.t{font-size:32px;font-weight:600;line-height:1.25;min-width:0}" +
            narrow_card_css(".t{font-size:28px}");
    } else {
        // Here the line sits at half the badge height, 44px plus 3 against 46. The narrow layout
        // needs "!important" on --anim because the element's inline style names growx, which an
        // ordinary rule cannot override.
        html.css =
            ".hs{display:flex;align-items:flex-start;position:relative}.hline{position:absolute;left:12%;right:12%;"
            "top:44px;height:6px;background:var(--line);transform-origin:left}.st{flex:1;display:flex;"
            "flex-direction:column;align-items:center;text-align:center;padding:0 14px;position:relative}"
            ".n{width:92px;height:92px;border-radius:50%;background:var(--c1);color:#fff;font-size:42px;"
            "font-weight:800;display:flex;align-items:center;justify-content:center;margin-bottom:22px}"
            ".t{font-size:30px;font-weight:600;line-height:1.25;min-width:0}" +
            // A row of steps is too thin to read in a narrow card: it stacks
            // like the long list does, its line growing downwards.
            narrow_card_css(".hs{flex-direction:column;align-items:stretch;padding-left:4px}.hline{left:39px;"
                            "right:auto;top:40px;bottom:40px;width:5px;height:auto;transform-origin:top;"
                            "--anim:growy!important}.st{flex-direction:row;align-items:center;gap:28px;"
                            "text-align:left;padding:0;margin:18px 0}.n{width:76px;height:76px;flex:none;"
                            "font-size:36px;margin-bottom:0}.t{font-size:28px}");
    }
    return html;
}

// ---- Timeline ----

struct TimelineEvent {
    // Both members are views into the string given to split_event, which must outlive them. The
    // date is empty when the event has no separator.
    std::string_view date;
    std::string_view text;
};

// Separators are tried in a fixed order, colon, spaced hyphen, en dash, and the first occurrence
// of the first kind found splits the event: "1999: Launch" gives "1999" and "Launch". A hyphen
// without spaces does not split, so "2001-02" stays whole. width is the separator's length in
// bytes, to be skipped before the text.
TimelineEvent split_event(std::string_view event) {
    std::size_t at = event.find(':');
    std::size_t width = 1;
    if (at == event.npos) {
        at = event.find(" - ");
        width = 3;
    }
    if (at == event.npos) {
        at = event.find("\u2013");
        width = 3;  // the en dash takes three bytes
    }
    // Without a separator the whole event is text, and the caller writes an empty date element
    // that keeps the layout even.
    if (at == event.npos) return {{}, fd::trim_white_space(event)};
    return {fd::trim_white_space(event.substr(0, at)), fd::trim_white_space(event.substr(at + width))};
}

CardHtml timeline_html(const Fields& fields) {
    const std::vector<std::string> events = list_items(field(fields, "events"));
    const std::size_t n = events.size();
    // The axis takes half a second per event within 1.2 to 3 seconds, so four events give 2.
    const float axis = std::clamp(count_of(n) * 0.5f, 1.2f, 3.0f);

    CardHtml html;
    html.body = card_title_html(fields) + "<div class=\"tl\"><div class=\"axis a\" style=\"--anim:growx;--dur:" +
                two_decimals(axis) + "s;" + delay_text(0.3f) + "\"></div>";
    for (std::size_t i = 0; i < n; ++i) {
        // The views in event refer to events[i], which lives on through the loop.
        const TimelineEvent event = split_event(events[i]);
        // Each event starts at the middle of its share of the axis time: with four events over 2
        // seconds the dots pop at 0.55, 1.05, 1.55 and 2.05. Date and text follow 0.1 and 0.2
        // seconds after their dot.
        const float t = (static_cast<float>(i) + 0.5f) * axis / count_of(n) + 0.3f;
        html.body += "<div class=\"ev\"><div class=\"yr a\" style=\"" + delay_text(t + 0.1f) + "\">" +
                     escape_html(event.date) + "</div><div class=\"dot a\" style=\"--anim:pop;" + delay_text(t) +
                     "\"></div><div class=\"tx a\" style=\"" + delay_text(t + 0.2f) + "\">" +
                     stars_to_strong(event.text) + "</div></div>";
    }
    html.body += "</div>";
    // The fixed height of .yr keeps the dots level on the axis even where a date is empty. In the
    // vertical layouts the axis position follows from the grid: the narrowest one has a date
    // column 34px and a gap 6px smaller, so its axis moves 40px, from 143 to 103. "!important"
    // again overrides the inline --anim.
    html.css =
        ".tl{position:relative;display:grid;grid-auto-flow:column;grid-auto-columns:1fr;padding-top:10px}"
        ".axis{position:absolute;left:0;right:0;top:92px;height:6px;border-radius:3px;background:var(--ink);"
        "opacity:.8;transform-origin:left}.ev{display:flex;flex-direction:column;align-items:center;"
        "text-align:center;padding:0 12px}.yr{font-size:40px;font-weight:800;color:var(--c1);height:66px}"
        ".dot{width:34px;height:34px;border-radius:50%;background:var(--c1);border:6px solid var(--bg,#fff);"
        "box-shadow:0 0 0 4px var(--c1);margin-bottom:22px}.tx{font-size:27px;font-weight:600;line-height:1.25}" +
        // Side by side the events would be too thin: they go down a line
        // that grows downwards, each date left of its dot.
        narrow_card_css(".tl{grid-auto-flow:row;padding-top:0}.axis{left:143px;right:auto;top:12px;bottom:12px;"
                        "width:6px;height:auto;transform-origin:top;--anim:growy!important}.ev{display:grid;"
                        "grid-template-columns:110px 34px minmax(0,1fr);column-gap:20px;align-items:center;"
                        "text-align:left;padding:14px 0}.yr{height:auto;font-size:30px;text-align:right}"
                        ".dot{margin:0}.tx{font-size:26px}") +
        // At the narrowest the dates take less room, so that the events'
        // words keep whole.
        narrowest_card_css(".axis{left:103px}.ev{grid-template-columns:76px 34px minmax(0,1fr);column-gap:14px}"
                           ".yr{font-size:26px}");
    return html;
}

// ---- Checklist ----

CardHtml checklist_html(const Fields& fields) {
    std::vector<std::string_view> lines;
    for (std::string_view line : split_lines(field(fields, "items"))) {
        line = fd::trim_white_space(line);
        if (!line.empty()) lines.push_back(line);
    }
    // Up to six items start 0.55 seconds apart, ten 0.35. There is no lower limit, so the last
    // item starts before 3.8 seconds however long the list is.
    const float step = std::min(3.5f / count_of(lines.size()), 0.55f);

    CardHtml html;
    html.body = card_title_html(fields);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        const float t = static_cast<float>(k) * step + 0.3f;
        std::string_view text;
        std::string box;
        std::string_view open;
        // Only a leading "[ ]" leaves an item open. A line with "[x]", a bullet, a tick or no mark
        // at all counts as done, so a plain list shows all its items ticked.
        if (line.starts_with("[ ]")) {
            text = line.substr(3);
            box = "<div class=\"box\"></div>";
            open = " open";
        } else {
            if (line.starts_with("[x]") || line.starts_with("[X]")) text = line.substr(3);
            else text = without_leading(line, U"*-\u2022\u2713\u2714");
            // The parts of a done item come in turn: the row at t, the filled box 0.2 seconds
            // later, the tick 0.4 later, drawn by the same path length of 1 as the stat card's
            // underline.
            box = "<div class=\"box on a\" style=\"--anim:pop;" + delay_text(t + 0.2f) +
                  "\"><svg viewBox=\"0 0 40 40\"><path class=\"a\" pathLength=\"1\" style=\"--anim:draw;--dur:.4s;" +
                  delay_text(t + 0.4f) + "\" d=\"M7,21 L16,30 L33,10\"/></svg></div>";
        }
        // The text is trimmed only now because removing the mark leaves the space that followed
        // it.
        html.body += "<div class=\"it a" + std::string(open) + "\" style=\"--anim:left;" + delay_text(t) + "\">" + box +
                     "<span>" + stars_to_strong(fd::trim_white_space(text)) + "</span></div>";
    }
    html.css =
        ".it{display:flex;align-items:center;gap:26px;font-size:36px;font-weight:600;margin:20px 0}.box{width:58px;"
        "height:58px;flex:none;border-radius:14px;border:5px solid var(--ink);display:flex;align-items:center;"
        "justify-content:center}.box.on{background:var(--c4);border-color:var(--c4)}.box svg{width:40px;"
        "height:40px;overflow:visible}.box path{fill:none;stroke:#fff;stroke-width:9;stroke-linecap:round;"
        "stroke-linejoin:round;stroke-dasharray:1}.open{opacity:.6}.it span{min-width:0}" +
        narrow_card_css(".it{font-size:30px;gap:20px;margin:16px 0}.box{width:50px;height:50px;border-radius:12px}"
                        ".box svg{width:34px;height:34px}");
    return html;
}

// ---- Quote ----

CardHtml quote_html(const Fields& fields) {
    const std::vector<std::string_view> words = fd::split_white_space(field(fields, "quote"));
    const std::size_t n = words.size();
    // Ten words start 0.22 seconds apart and twenty 0.13; beyond about 43 words the lower limit of
    // 0.06 applies and the quote takes longer.
    const float step = std::clamp(2.6f / count_of(n), 0.06f, 0.22f);

    // A highlight may open in one word and close words later.
    bool bold = false;
    std::string quoted;
    for (std::size_t i = 0; i < n; ++i) {
        std::string word;
        std::string_view rest = words[i];
        // Each "**" passed flips bold, so the first segment of a word keeps the state of the word
        // before. For "**so far**" the first word turns bold on before "so", and the second writes
        // "far" bold and then turns it off. Tags are opened and closed within one segment, so they
        // never cross the word's span.
        for (std::size_t k = 0;; ++k) {
            const std::size_t at = rest.find("**");
            const std::string_view segment = rest.substr(0, at);
            if (k > 0) bold = !bold;
            if (!segment.empty())
                word += bold ? "<strong>" + escape_html(segment) + "</strong>" : escape_html(segment);
            if (at == rest.npos) break;
            rest.remove_prefix(at + 2);
        }
        // The space lies inside the word's inline block, where white-space:break-spaces in the CSS
        // keeps it from collapsing.
        quoted += "<span class=\"w a\" style=\"--dur:.5s;" + delay_text(static_cast<float>(i) * step + 0.4f) + "\">" +
                  word + " </span>";
    }

    std::string byline;
    const std::string_view author = fd::trim_white_space(field(fields, "author"));
    // The role is shown only beside an author. The byline starts one step and 0.2 seconds after
    // the last word does.
    if (!author.empty()) {
        const std::string_view role = fd::trim_white_space(field(fields, "role"));
        byline = "<div class=\"by a\" style=\"--anim:left;" + delay_text(static_cast<float>(n) * step + 0.6f) +
                 "\">\u2014 " + escape_html(author) +
                 (role.empty() ? std::string() : "<span>, " + escape_html(role) + "</span>") + "</div>";
    }

    CardHtml html;
    html.body = "<div class=\"q\"><div class=\"mark a\" style=\"--anim:pop\">\u201c</div><div class=\"qt\">" + quoted +
                "</div>" + byline + "</div>";
    // The opening mark's glyph box reaches above the quote's: room for it on top.
    html.css =
        ".q{position:relative;padding:30px 0 0 120px;margin-top:22px}.mark{position:absolute;left:0;top:-30px;"
        "font-size:240px;line-height:1;color:var(--c1);font-family:Georgia,serif;transform-origin:30% 60%}"
        ".qt{font-size:52px;font-weight:600;line-height:1.3}.w{display:inline-block;white-space:break-spaces}"
        ".by{margin-top:34px;font-size:32px;font-weight:700}.by span{font-weight:400;color:var(--muted)}" +
        narrow_card_css(".q{padding:24px 0 0 84px}.mark{font-size:170px;top:-20px}.qt{font-size:40px}"
                        ".by{font-size:28px;margin-top:26px}") +
        // At the narrowest the mark goes above the words, which get the whole
        // width; a word longer than a line is broken rather than cut off.
        narrowest_card_css(".q{padding:76px 0 0}.mark{font-size:150px;top:-22px}.qt{font-size:36px}"
                           ".w{max-width:100%;overflow-wrap:anywhere}");
    return html;
}

// ---- Lower third ----

CardHtml lower_third_html(const Fields& fields, model::Rgb ink) {
    // The box takes the ink's opposite, so the name reads on any board.
    const bool light_ink = card_ink_luma(ink) > 140.0f;
    // A light ink gives a near-white box with dark text, a dark ink a dark box with white text.
    // The two values are chosen by the same test and belong together, since one is read on top of
    // the other.
    const std::string_view background = light_ink ? "rgba(250,250,252,.96)" : "rgba(22,24,32,.94)";
    const std::string_view colour = light_ink ? "#16181f" : "#ffffff";
    CardHtml html;
    // The accent bar grows first, the box wipes out from it at 0.3 seconds, then the name follows
    // at 0.6 and the role at 0.95.
    html.body = "<div class=\"lt\"><div class=\"acc a\" style=\"--anim:growy;--dur:.45s\"></div><div class=\"box a\" "
                "style=\"--anim:wipe;--dur:.7s;" +
                delay_text(0.3f) + "\"><div class=\"nm a\" style=\"--anim:left;" + delay_text(0.6f) + "\">" +
                escape_html(fd::trim_white_space(field(fields, "name"))) + "</div><div class=\"rl a\" style=\"--anim:fade;" +
                delay_text(0.95f) + "\">" + escape_html(fd::trim_white_space(field(fields, "role"))) +
                "</div></div></div>";
    html.css = "#card{padding:20px}.lt{display:flex;align-items:stretch}.acc{width:16px;background:var(--c1);"
               "border-radius:6px 0 0 6px;transform-origin:bottom}.box{background:" +
               std::string(background) + ";color:" + std::string(colour) +
               ";padding:24px 44px 26px 32px;border-radius:0 18px 18px 0;min-width:0}.nm{font-size:52px;"
               "font-weight:800;line-height:1.1}.rl{font-size:30px;margin-top:8px;opacity:.75}" +
               narrow_card_css(".box{padding:20px 30px 22px 24px}.nm{font-size:42px}.rl{font-size:26px}");
    return html;
}

// ---- End card ----

CardHtml end_card_html(const Fields& fields) {
    const std::vector<std::string_view> words = fd::split_white_space(field(fields, "headline"));
    CardHtml html;
    // Each word pops in about its own middle, the space between words left
    // out of it, and grows to its size without swelling past it: two words
    // popping in one after the other never close the space between them.
    html.body = "<div class=\"hl\">";
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The space stands between the inline blocks, where the headline can also wrap.
        if (i > 0) html.body += " ";
        html.body += "<span class=\"w a\" style=\"--anim:popword;--dur:.6s;" +
                     delay_text(static_cast<float>(i) * 0.16f + 0.2f) + "\">" + escape_html(words[i]) + "</span>";
    }
    html.body += "</div>";
    // Subline and button are timed from the number of words: with three the last word starts at
    // 0.52 seconds and the subline at 0.98, just before that word has settled. The button keeps
    // its extra 0.5 seconds even when there is no subline.
    const float t = static_cast<float>(words.size()) * 0.16f + 0.5f;
    const std::string_view subline = fd::trim_white_space(field(fields, "subline"));
    if (!subline.empty())
        html.body += "<div class=\"sl a\" style=\"" + delay_text(t) + "\">" + stars_to_strong(subline) + "</div>";
    const std::string_view action = fd::trim_white_space(field(fields, "action"));
    if (!action.empty())
        html.body += "<div class=\"cta a\" style=\"--anim:pop;--dur:.7s;" + delay_text(t + 0.5f) + "\">" +
                     escape_html(action) + "</div>";
    // The popword keyframes are defined here because the base CSS has only the shared ones, and
    // its "pop" swells past full size.
    html.css =
        "#card{text-align:center;padding:40px}.hl{font-size:96px;font-weight:800;line-height:1.05;"
        "letter-spacing:-.02em}.w{display:inline-block}@keyframes popword{0%{opacity:0;transform:scale(.3)}65%{opacity:1}}"
        ".sl{font-size:40px;margin-top:26px;"
        "color:var(--muted)}.cta{display:inline-block;margin-top:44px;background:var(--c1);color:#fff;"
        "font-size:38px;font-weight:700;padding:22px 58px;border-radius:999px;box-shadow:0 14px 34px "
        "rgba(0,0,0,.18)}" +
        narrow_card_css(".hl{font-size:64px}.sl{font-size:32px}.cta{font-size:32px;padding:18px 40px;"
                        "margin-top:34px}");
    return html;
}

// ---- Equation ----

// A formula cannot wrap: one wider than the card is set smaller until it fits,
// on every seek (the renderer seeks before it measures and captures).
constexpr std::string_view EQUATION_FIT_SCRIPT =
    "<script>strov.onSeek(()=>{const m=document.querySelector('.eq math'),c=document.getElementById('card');"
    "if(!m||!m.firstElementChild||!c)return;m.style.fontSize='';const s=getComputedStyle(c),room=c.clientWidth-"
    "parseFloat(s.paddingLeft)-parseFloat(s.paddingRight),w=m.firstElementChild.getBoundingClientRect().width;"
    "if(w>room)m.style.fontSize=Math.max(12,parseFloat(getComputedStyle(m).fontSize)*room/w*.98)+'px'})</script>";

CardHtml equation_html(const Fields& fields) {
    CardHtml html;
    // The mrow is needed by the fitting script, which measures the first child of math to get the
    // formula's own width. For example, a formula 1160px wide in 928px of room goes from 84px to
    // 84 x 0.8 x 0.98, about 65.9px. The script can call strov as it is parsed because the page's
    // head has already defined it.
    html.body = "<div class=\"eq a\" style=\"--anim:wipe;--dur:1.6s;animation-timing-function:ease-in-out\">"
                "<math display=\"block\"><mrow>" +
                tex_to_mathml(field(fields, "equation")) + "</mrow></math></div>" + std::string(EQUATION_FIT_SCRIPT);
    // The caption enters at 1.5 seconds, as the formula's 1.6-second wipe is about to end.
    const std::string_view caption = fd::trim_white_space(field(fields, "caption"));
    if (!caption.empty())
        html.body += "<div class=\"cap a\" style=\"" + delay_text(1.5f) + "\">" + stars_to_strong(caption) + "</div>";
    // The 84px here is the starting size: the script clears its own inline size before each
    // measurement, so repeated seeks do not shrink the formula further.
    html.css =
        "#card{text-align:center}math{font-size:84px;color:var(--ink)}.eq{display:inline-block}"
        ".cap{font-size:32px;margin-top:30px;color:var(--muted);line-height:1.3}" +
        narrow_card_css(".cap{font-size:28px}");
    return html;
}

}  // namespace

// Colour and animation name are written into the style attribute as given, so callers must pass
// plain CSS values without quotes. The side enters at start, its first point 0.4 seconds later and
// the next ones at intervals of 0.25.
std::string compare_side_html(std::string_view title, std::string_view points, std::string_view colour,
                              std::string_view anim, float start) {
    std::string out = "<div class=\"side a\" style=\"--c:" + std::string(colour) + ";--anim:" + std::string(anim) +
                      ";" + delay_text(start) + "\"><h2>" + stars_to_strong(title) + "</h2>";
    const std::vector<std::string> items = list_items(points);
    for (std::size_t k = 0; k < items.size(); ++k)
        out += "<div class=\"pt a\" style=\"" + delay_text(static_cast<float>(k) * 0.25f + (start + 0.4f)) + "\">" +
               stars_to_strong(items[k]) + "</div>";
    out += "</div>";
    return out;
}

// The cells are copied into strings, so the table does not depend on the rows' text afterwards.
// Rows may differ in length; table_html evens them out against the header.
std::vector<std::vector<std::string>> table_cells(std::span<const std::string_view> rows, char separator) {
    std::vector<std::vector<std::string>> table;
    for (std::string_view row : rows) {
        if (is_rule_line(row)) continue;
        // Trimming comes first so that the outer pipes are really at the ends. "| a | b |" thus
        // gives the two cells "a" and "b" with no empty ones around them.
        row = fd::trim_white_space(row);
        while (row.starts_with('|')) row.remove_prefix(1);
        while (row.ends_with('|')) row.remove_suffix(1);
        std::vector<std::string> cells;
        while (true) {
            const std::size_t at = row.find(separator);
            // The cell is added before the end is tested, so the last piece is kept and even a row
            // without a separator yields one cell. Empty pieces count: "a,,b" gives three cells.
            // Quotes have no special meaning.
            cells.emplace_back(fd::trim_white_space(row.substr(0, at)));
            if (at == row.npos) break;
            row.remove_prefix(at + 1);
        }
        table.push_back(std::move(cells));
    }
    return table;
}

CardHtml card_to_html(const model::Card& card, const CardTheme& theme) {
    const Fields& fields = card.fields;
    // build_card_document resolves the key through the same lookup, so both agree on which cards
    // are the user's own HTML. A resolved key that matches no branch below also ends there.
    const std::string_view key = model::card_template_or_html(card.template_key).key;
    // The chart gets the palette itself and the lower third the ink, because they choose colours
    // while building; the other builders refer to the theme through CSS variables.
    if (key == "chart") return chart_card_html(fields, card_palette(theme.ink));
    if (key == "code") return code_card_html(fields);
    if (key == "stat") return stat_html(fields);
    if (key == "table") return table_html(fields);
    if (key == "compare") return compare_html(fields);
    if (key == "steps") return steps_html(fields);
    if (key == "timeline") return timeline_html(fields);
    if (key == "checklist") return checklist_html(fields);
    if (key == "quote") return quote_html(fields);
    if (key == "lower_third") return lower_third_html(fields, theme.ink);
    if (key == "end_card") return end_card_html(fields);
    if (key == "equation") return equation_html(fields);
    // Own HTML, exactly as the user wrote it.
    return CardHtml{std::string(field(fields, "css")), std::string(field(fields, "html"))};
}

}  // namespace ovrane::cards
