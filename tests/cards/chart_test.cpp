/*
 * Pins down chart cards from the text a user types to the finished markup, comparing exact
 * strings. Parsing turns each usable line into a point with a label and a number; those points
 * drive the automatic choice between donut, line, bars and columns, and chart_card_html then
 * yields a body and a matching css string. The checks cover geometry, colours, animation delays
 * and the narrow-screen rules together, so a small change of spacing, rounding or attribute order
 * in the output fails them.
 */
#include "cards/chart.hpp"
#include "cards/theme.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ovrane::cards;

namespace {

// The expected colours below depend on these two palettes: DARK is expected to begin with #e4572e
// and #2e86ab, LIGHT with #ff8a5b. A change to the palette choice therefore breaks the markup
// strings here as well.
const auto DARK = card_palette({34, 34, 34});
const auto LIGHT = card_palette({240, 240, 240});

std::vector<ChartPoint> points_of(std::string_view data) { return parse_chart_data(data); }

// Builds the expected counting number: count is the plain value to count to, shown is the text
// with its unit, and at and dur are seconds already formatted to two decimals. data-pre is fixed
// as empty, so a value with a prefix such as $ needs its own literal.
std::string span(std::string_view count, std::string_view shown, std::string_view at, std::string_view dur,
                 std::string_view suf = "", std::string_view dec = "0") {
    // The views are turned into std::string first because, up to C++23, + has no overload that
    // joins a std::string with a string_view.
    return "<span data-count=\"" + std::string(count) + "\" data-dec=\"" + std::string(dec) +
           "\" data-pre=\"\" data-suf=\"" + std::string(suf) + "\" data-at=\"" + std::string(at) + "\" data-dur=\"" +
           std::string(dur) + "\">" + std::string(shown) + "</span>";
}

// Moving on by one character rather than by the length of the part means overlapping matches count
// too: "aa" occurs twice in "aaa". An empty part gives the length plus one and still ends, since a
// search that starts past the end returns npos.
std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(ChartData, SplitsLabelAndValue) {
    struct Case {
        std::string line, label, prefix, suffix;
        double value;
        bool grouped;
    };
    // Which separator splits the line depends on its kind, not its position. The tab beats the
    // earlier bar in "a=b | c\t$7", the bar beats the later equals sign in "x|y = 2", and the
    // colon beats the later comma in "Time 10:30, 5". What stands around the number after the
    // split becomes prefix or suffix, hence "y = " and ", 5". A comma that groups thousands does
    // not split, so "Revenue,1,200" is 1200 with grouped set.
    const std::vector<Case> cases = {
        {"Growth, 45%", "Growth", "", "%", 45, false},
        {"Revenue,1,200", "Revenue", "", "", 1200, true},
        {"a, b, 3", "a, b", "", "", 3, false},
        {"2021 15", "2021", "", "", 15, false},
        {"Q1: 1,200", "Q1", "", "", 1200, true},
        {"Time 10:30, 5", "Time 10", "", ", 5", 30, false},
        {"a=b | c\t$7", "a=b | c", "$", "", 7, false},
        {"x|y = 2", "x", "y = ", "", 2, false},
        {"  Jan 3  \r", "Jan", "", "", 3, false},
    };
    for (const Case& c : cases) {
        auto pts = points_of(c.line);
        // This has to be an ASSERT, because pts[0] below would read past the end of an empty
        // vector. A failure ends the whole test, so the later cases do not run.
        ASSERT_EQ(pts.size(), 1u) << c.line;
        EXPECT_EQ(pts[0].label, c.label) << c.line;
        EXPECT_EQ(pts[0].number.prefix, c.prefix) << c.line;
        EXPECT_EQ(pts[0].number.suffix, c.suffix) << c.line;
        // Exact comparison of doubles works because the expected values are whole numbers, which a
        // double holds exactly.
        EXPECT_EQ(pts[0].number.value, c.value) << c.line;
        EXPECT_EQ(pts[0].number.grouped, c.grouped) << c.line;
    }
    // Lines without a separator or without a number are skipped.
    auto pts = points_of("\nlonely\nA, none\n\nB: 2\n   \nC,n/a\n");
    // Of the text above just "B: 2" survives: "lonely" has nothing to split at, while "A, none"
    // and "C,n/a" split but hold no digits.
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0].label, "B");
}

TEST(ChartStyle, AutomaticChoice) {
    // The cases sit in pairs around each limit. Percentages make a donut when they add up to
    // nearly 100: 60 + 38.6 = 98.6 passes, 60 + 38.5 = 98.5 does not. One value without the sign,
    // a negative value or seven parts also rule it out. Four time-like labels give a line, three
    // do not, and one "Week 1" among them spoils it. Month names match without regard to case and
    // by their beginning, so "mayday" counts as one. Otherwise seven points are still bars and
    // eight become columns.
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {"Growth, 45%\nRespiration, 30%\nRepair, 15%\nStorage, 10%", "donut"},
        {"2019, 10\n2020, 12\n2021, 15\n2022, 20", "line"},
        {"2019, 10\n2020, 12\n2021, 15", "bars"},
        {"Jan 3\nFeb 5\nMar 4\nApr 6", "line"},
        {"January 3\nFeb 5\nMar 4\nApr 6", "line"},
        {"JANUARY 3\nFeb 5\nMar 4\nApr 6", "line"},
        {"2019, 10%\n2020, 12%\n2021, 15%\n2022, 20%", "line"},
        {"A, 10%\nB, 10%\nC, 10%\nD, 10%\nE, 20%\nF, 20%\nG, 20%", "bars"},
        {"A, 60%\nB, 30%", "bars"},
        {"A, 60%\nB, 38.6%", "donut"},
        {"A, 60%\nB, 38.5%", "bars"},
        {"A, -5%", "bars"},
        {"A, 50 %\nB, 50%", "donut"},
        {"A, 50%\nB, 50", "bars"},
        {"A,1\nB,2\nC,3\nD,4\nE,5\nF,6\nG,7", "bars"},
        {"A,1\nB,2\nC,3\nD,4\nE,5\nF,6\nG,7\nH,8", "columns"},
        {"Week 1, 4\n2, 5\n3, 6\n4, 7", "bars"},
        {"mayday, 1\nmarch, 2\n3, 3\ndecember, 4", "line"},
    };
    // The data text is printed on failure because the loop runs many cases through one line, and
    // the line number alone would not tell which one broke.
    for (const auto& [data, style] : cases) EXPECT_EQ(choose_chart_style(points_of(data)), style) << data;
}

TEST(ChartCard, NoDataGivesTheHint) {
    // The blank in "nothing here" can split a label from a value, but no number follows, so no
    // point is left. The title is still printed, and the css stays empty because no chart needs
    // styling.
    auto html = chart_card_html({{"title", "Sales"}, {"data", "nothing here"}}, DARK);
    EXPECT_EQ(html.body,
              "<h1 class=\"a\">Sales</h1><p class=\"muted\" style=\"font-size:30px\">Add numbers, one per line: "
              "label, value</p>");
    EXPECT_EQ(html.css, "");
}

TEST(ChartCard, PieMarkup) {
    auto html = chart_card_html({{"data", "A, 1\nB, 3"}, {"style", "pie"}}, DARK);
    // The circle is measured as 100 units by pathLength, so shares can be used directly as dash
    // lengths. A holds 1 of 4, which is 25, less a gap of 0.40 gives 24.60; B has 75 - 0.40 =
    // 74.60 and starts where A ends, at offset -25.00. A stroke 150 wide on a radius of 75 reaches
    // from the centre to 150, which fills the disc. Each legend entry shares the delay of its
    // segment, 0.35 s after the one before.
    EXPECT_EQ(html.body,
              "<div class=\"pie\"><div style=\"position:relative\"><svg viewBox=\"0 0 380 380\">"
              "<circle class=\"a\" pathLength=\"100\" cx=\"190\" cy=\"190\" r=\"75\" fill=\"none\" stroke=\"#e4572e\" "
              "stroke-width=\"150\" stroke-dasharray=\"24.60 100\" stroke-dashoffset=\"-0.00\" "
              "style=\"--anim:seg;--dur:.9s;--d:0.30s\"/>"
              "<circle class=\"a\" pathLength=\"100\" cx=\"190\" cy=\"190\" r=\"75\" fill=\"none\" stroke=\"#2e86ab\" "
              "stroke-width=\"150\" stroke-dasharray=\"74.60 100\" stroke-dashoffset=\"-25.00\" "
              "style=\"--anim:seg;--dur:.9s;--d:0.65s\"/>"
              "</svg></div><div class=\"legend\">"
              "<div class=\"li a\" style=\"--anim:left;--d:0.30s\"><span class=\"dot\" style=\"background:#e4572e\">"
              "</span><span>A</span><b>" + span("1", "1", "0.30", "0.90") + "</b></div>"
              "<div class=\"li a\" style=\"--anim:left;--d:0.65s\"><span class=\"dot\" style=\"background:#2e86ab\">"
              "</span><span>B</span><b>" + span("3", "3", "0.65", "0.90") + "</b></div></div></div>");
    // The order of the rules matters. Both narrow blocks set the font size of .li with equal
    // specificity, so the later one wins. Its clamp starts at 28px when --w is 400px and reaches
    // 50px at 560px, since 160 * 0.1375 = 22.
    EXPECT_EQ(html.css,
              ".pie{display:flex;align-items:center;gap:56px}.pie svg{width:380px;height:380px;flex:none;"
              "transform:rotate(-90deg)}.legend{flex:1;min-width:0}.li{display:flex;align-items:center;gap:16px;"
              "font-size:30px;margin:14px 0}.li span+span{min-width:0}.dot{width:24px;height:24px;border-radius:6px;"
              "flex:none}.li b{margin-left:auto;font-weight:700}.mid{font-size:64px;font-weight:800}"
              // The values' column as wide as the widest value from the start.
              ".li b{min-width:1.00em;text-align:right}"
              // Narrow, the legend goes under the circle.
              "@media (max-width:860px){.pie{flex-direction:column;align-items:stretch;gap:24px}"
              ".pie>div:first-child{align-self:center}.li{font-size:28px;margin:12px 0}}"
              // A short legend larger there, as far as its words keep whole.
              "@media (max-width:860px){.li{font-size:clamp(28px,calc((var(--w) - 400px) * 0.1375 + 28px),50px);"
              "margin:10px 0}"
              ".dot{width:30px;height:30px}}");
    // The style word is compared with case: "Pie" falls back to the automatic choice.
    EXPECT_NE(chart_card_html({{"data", "A, 1\nB, 3"}, {"style", "Pie"}}, DARK).body.find("class=\"row a\""),
              std::string::npos);
}

TEST(ChartCard, DonutShowsTheLargestInTheMiddle) {
    auto html = chart_card_html(
        {{"title", "Where it goes"}, {"data", "Growth, 45%\nRespiration, 30%\nRepair, 15%\nStorage, 10%"},
         {"style", "auto"}},
        LIGHT);
    EXPECT_TRUE(html.body.starts_with("<h1 class=\"a\">Where it goes</h1><div class=\"pie\">"));
    // The donut uses the same dash technique as the pie but with a larger radius and a thin
    // stroke, which leaves the middle free for the figure.
    EXPECT_EQ(count_of(html.body, "r=\"150\" fill=\"none\""), 4u);
    EXPECT_EQ(count_of(html.body, "stroke-width=\"56\""), 4u);
    EXPECT_NE(html.body.find("stroke=\"#ff8a5b\" stroke-width=\"56\" stroke-dasharray=\"44.60 100\" "
                             "stroke-dashoffset=\"-0.00\""),
              std::string::npos);
    // The fourth segment follows 45 + 30 + 15 = 90, so its offset is -90.00; its share of 10 less
    // the gap is 9.60, and its delay is 0.30 + 3 * 0.35 = 1.35 s.
    EXPECT_NE(html.body.find("stroke-dasharray=\"9.60 100\" stroke-dashoffset=\"-90.00\" "
                             "style=\"--anim:seg;--dur:.9s;--d:1.35s\""),
              std::string::npos);
    // The figure lies in the same relatively positioned box as the svg, which is what inset:0
    // centres it against; outside that box it would not sit over the ring.
    EXPECT_NE(html.body.find("</svg><div class=\"mid a\" style=\"position:absolute;inset:0;display:flex;"
                             "align-items:center;justify-content:center;--anim:pop;--d:0.50s\">" +
                             span("45", "45%", "0.50", "1.20", "%") + "</div></div><div class=\"legend\">"),
              std::string::npos);

    // Among equal values the last one is shown; negative values count as nothing.
    html = chart_card_html({{"data", "A, 40%\nB, 40.0%\nC, 20%\nD, -5"}, {"style", "donut"}}, DARK);
    // A and B both have the value 40, so the text tells them apart: the one decimal in "40.0%"
    // shows that B, the later one, was taken.
    EXPECT_NE(html.body.find("--d:0.50s\"><span data-count=\"40\" data-dec=\"1\" data-pre=\"\" data-suf=\"%\" "
                             "data-at=\"0.50\" data-dur=\"1.20\">40.0%</span></div>"),
              std::string::npos);
    // D is -5 and counts as 0, so its dash would be 0 - 0.40. It is held at 0.10 instead, because
    // a negative dash length is invalid in SVG. Its offset is the full 100 used up by the other
    // three.
    EXPECT_NE(html.body.find("stroke-dasharray=\"0.10 100\" stroke-dashoffset=\"-100.00\""), std::string::npos);
    EXPECT_NE(html.body.find("stroke-dasharray=\"39.60 100\" stroke-dashoffset=\"-40.00\""), std::string::npos);
}

TEST(ChartCard, BarsMarkup) {
    auto html = chart_card_html({{"data", "A, 5\nB, -2.5%"}}, DARK);
    // No style is given, and two points without a shared percent sign become bars. Lengths are
    // relative to the largest absolute value: 5 fills the track and -2.5 gets 2.5 / 5 = 50.0%,
    // while its text keeps the minus. Rows start 0.18 s apart, and each bar follows its row by
    // 0.15 s, at the moment its number begins to count.
    EXPECT_EQ(html.body,
              "<div class=\"row a\" style=\"--d:0.20s\"><div class=\"lab\">A</div><div class=\"track\"><div "
              "class=\"bar a\" style=\"width:100.0%;background:#e4572e;--anim:growx;--dur:1.1s;--d:0.35s\"></div>"
              "</div><div class=\"val\">" + span("5", "5", "0.35", "1.10") + "</div></div>"
              "<div class=\"row a\" style=\"--d:0.38s\"><div class=\"lab\">B</div><div class=\"track\"><div "
              "class=\"bar a\" style=\"width:50.0%;background:#2e86ab;--anim:growx;--dur:1.1s;--d:0.53s\"></div>"
              "</div><div class=\"val\">" + span("-2.5", "-2.5%", "0.53", "1.10", "%", "1") + "</div></div>");
    // The second .val rule replaces the plain 120px. At a font size of 40px, 3.56em is about
    // 142px, so the widest text sets the column; without that reserve the column could change
    // width while the numbers count up.
    EXPECT_EQ(html.css,
              ".row{display:grid;grid-template-columns:minmax(160px,30%) 1fr auto;align-items:center;gap:24px;"
              "margin:20px 0}.lab{font-size:38px;font-weight:600;text-align:right}.track{height:58px;"
              "border-radius:14px;background:var(--panel)}.bar{height:100%;border-radius:14px;transform-origin:left}"
              ".val{font-size:40px;font-weight:800;min-width:120px}.val{min-width:max(120px,3.56em)}"
              // Narrow, each label stands over its bar; the value column is as
              // wide as the widest value (-2.5%) everywhere.
              "@media (max-width:860px){.row{grid-template-columns:minmax(0,1fr) auto;grid-template-areas:"
              "'lab lab' 'track val';gap:8px 18px;margin:16px 0}.lab{grid-area:lab;font-size:30px;text-align:left}"
              ".track{grid-area:track;height:44px}.val{grid-area:val;font-size:32px}.val{min-width:3.56em}}");

    // All values zero: every bar has the minimum width.
    html = chart_card_html({{"data", "A, 0\nB, 0\n<C>, 0"}, {"style", "bars"}}, DARK);
    // With zero as the largest value there is nothing to divide by, so this also guards the
    // scaling against 0 / 0.
    EXPECT_EQ(count_of(html.body, "width:1.5%"), 3u);
    EXPECT_NE(html.body.find("<div class=\"lab\">&lt;C&gt;</div>"), std::string::npos);
    // The seventh point takes the first colour again.
    html = chart_card_html({{"data", "a,1\nb,1\nc,1\nd,1\ne,1\nf,1\ng,1"}}, DARK);
    // Points one and seven share the first colour, which means the palette repeats after six
    // entries.
    EXPECT_EQ(count_of(html.body, "background:#e4572e"), 2u);
}

TEST(ChartCard, ColumnsMarkup) {
    std::string data;
    // Eight points are the fewest that lead to columns by themselves, and labels like "P1" do not
    // count as times, so no style is needed. The values 10 to 80 make the first column 10 / 80 =
    // 12.5% high.
    for (int i = 1; i <= 8; ++i) data += "P" + std::to_string(i) + ", " + std::to_string(i * 10) + "\n";
    auto html = chart_card_html({{"data", data}}, DARK);
    // Each column and label carries its row for the narrow layout; a column
    // its length.
    EXPECT_TRUE(html.body.starts_with(
        "<div class=\"cc\"><div class=\"cols\"><div class=\"col\" style=\"--r:1;--br:2\"><div class=\"colv a\" "
        "style=\"--d:0.65s;--anim:fade\">" +
        span("10", "10", "0.35", "1.00") +
        "</div><div class=\"colb a\" style=\"--v:12.5%;background:#e4572e;--d:0.35s;--anim:growy;--dur:1s\">"
        "</div></div>"));
    // For point 8 the narrow rows are r = 8 and br = 2 * 8 = 16. The value fades in at 0.65 + 7 *
    // 0.14 = 1.63 s.
    EXPECT_NE(html.body.find("<div class=\"col\" style=\"--r:8;--br:16\"><div class=\"colv a\" style=\"--d:1.63s;"
                             "--anim:fade\">"),
              std::string::npos);
    // The last column starts at 0.35 + 7 * 0.14 = 1.33 s, and as the eighth point it takes the
    // second colour.
    EXPECT_NE(html.body.find("--v:100.0%;background:#2e86ab;--d:1.33s;--anim:growy;--dur:1s"), std::string::npos);
    // Labels stand in a container of their own, apart from the columns, so they carry row numbers
    // too. lr is 2 * r - 1, the odd row just above the bar's even row br: 3 above 4 for P2.
    EXPECT_NE(html.body.find("</div><div class=\"labs\"><div class=\"a\" style=\"--r:1;--lr:1;--d:0.30s;--anim:fade\">P1"
                             "</div><div class=\"a\" style=\"--r:2;--lr:3;--d:0.44s;--anim:fade\">P2</div>"),
              std::string::npos);
    EXPECT_TRUE(html.body.ends_with("<div class=\"a\" style=\"--r:8;--lr:15;--d:1.28s;--anim:fade\">P8</div></div></div>"));
    // Inline styles pass the length as --v, not as a height, so the rules below can use it as
    // height when wide and as width when narrow. display:contents dissolves the wrappers so that
    // labels, bars and values share one grid. The growx animation needs !important because the
    // inline style sets --anim to growy and would win otherwise.
    EXPECT_TRUE(html.css.starts_with(".cols{display:flex;align-items:flex-end;gap:18px;height:380px;"));
    // Narrow, the points become rows of one grid: label, bar, value.
    EXPECT_TRUE(html.css.ends_with(
        "@media (max-width:860px){.cc{display:grid;grid-template-columns:fit-content(40%) minmax(0,1fr) auto;"
        "gap:14px 16px;align-items:center}.cols,.labs,.col{display:contents}.labs div{grid-column:1;"
        "grid-row:var(--r);text-align:right;font-size:26px;color:var(--ink)}.colb{grid-column:2;grid-row:var(--r);"
        "width:var(--v);height:40px;border-radius:4px 10px 10px 4px;transform-origin:left;--anim:growx!important}"
        ".colv{grid-column:3;grid-row:var(--r);margin:0;font-size:26px}}"
        // Narrowest, each label over its bar.
        "@media (max-width:640px){.cc{grid-template-columns:minmax(0,1fr) auto;gap:6px 16px}.labs div{"
        "grid-column:1/-1;grid-row:var(--lr);text-align:left}.colb{grid-column:1;grid-row:var(--br)}"
        ".colv{grid-column:2;grid-row:var(--br)}.colv{margin-bottom:8px}}"));
    // The pattern includes class="a" in full, so columns and values, whose class lists begin with
    // colb or colv, are not counted.
    EXPECT_EQ(count_of(html.body, "class=\"a\" style="), 8u);

    // Thirty points: narrow columns in one colour, every fourth label over
    // the four columns up to the next (the last over the two that are left).
    data.clear();
    for (int i = 0; i < 30; ++i) data += "D" + std::to_string(i) + ", " + std::to_string(i) + "\n";
    html = chart_card_html({{"data", data}, {"style", "columns"}}, DARK);
    EXPECT_EQ(count_of(html.body, "background:#e4572e"), 30u);
    // The leading --v: keeps widths such as 31.0% (9 of 29) from matching as well.
    EXPECT_EQ(count_of(html.body, "--v:1.0%"), 1u);  // the zero column keeps a sliver
    EXPECT_NE(html.body.find("<div class=\"labs\" style=\"--n:30\"><div class=\"a\" style=\"grid-column:span 4;"
                             "--d:0.30s;--anim:fade\">D0</div>"),
              std::string::npos);
    // Labels stand at 0, 4, and so on to 28, which makes eight. Seven of them span four columns;
    // D28 has just itself and D29 left, and a span of 4 would add columns to the grid beyond the
    // thirty.
    EXPECT_EQ(count_of(html.body, "grid-column:span 4;"), 7u);
    // The delay step is shorter here than with eight points: 0.30 + 28 * 0.08 = 2.54 s.
    EXPECT_NE(html.body.find("grid-column:span 2;--d:2.54s;--anim:fade\">D28</div></div></div>"), std::string::npos);
    // The > before and the closing tag after the label make the match exact; a search for plain
    // "D1" would also find D12 or D16.
    for (int i : {0, 4, 8, 28}) EXPECT_NE(html.body.find(">D" + std::to_string(i) + "</div>"), std::string::npos) << i;
    for (int i : {1, 5, 29}) EXPECT_EQ(html.body.find(">D" + std::to_string(i) + "</div>"), std::string::npos) << i;
    EXPECT_EQ(html.css,
              ".cols{display:flex;align-items:flex-end;gap:2px;height:400px;border-bottom:3px solid var(--line);"
              "padding:0 6px}.col{flex:1;min-width:0;display:flex;flex-direction:column;justify-content:flex-end;"
              "height:100%}.colv{display:none}.colb{width:100%;height:var(--v);border-radius:3px 3px 0 0;"
              "transform-origin:bottom}.labs{display:grid;grid-template-columns:repeat(var(--n),minmax(0,1fr));"
              "gap:2px;padding:12px 6px 0}.labs div{font-size:22px;font-weight:600;color:var(--muted)}"
              // Narrow, the labels read upwards.
              "@media (max-width:860px){.cols{height:320px}.labs div{writing-mode:vertical-rl;"
              "transform:rotate(180deg);text-align:right;font-size:20px;min-width:max-content}}");
}

TEST(ChartCard, LineMarkup) {
    auto html = chart_card_html({{"data", "A, 10\nB, 20"}, {"style", "line"}}, DARK);
    // Values map to heights between y = 380 for the baseline and y = 70 for the maximum. The scale
    // starts at 0, not at the smallest value, so 10 of 20 lies halfway at 380 - 155 = 225. The
    // area is the same path closed along the baseline. The line takes 1.8 s from 0.30 s, and the
    // points are spread over that time, so the last one pops at 2.10 s, just as the line reaches
    // it.
    EXPECT_EQ(html.body,
              "<div class=\"chart\"><svg viewBox=\"0 0 1000 470\">"
              "<line class=\"grid a\" style=\"--anim:fade;--d:0.20s\" x1=\"40\" x2=\"960\" y1=\"70.0\" y2=\"70.0\"/>"
              "<line class=\"grid a\" style=\"--anim:fade;--d:0.20s\" x1=\"40\" x2=\"960\" y1=\"173.3\" y2=\"173.3\"/>"
              "<line class=\"grid a\" style=\"--anim:fade;--d:0.20s\" x1=\"40\" x2=\"960\" y1=\"276.7\" y2=\"276.7\"/>"
              "<line class=\"grid a\" style=\"--anim:fade;--d:0.20s\" x1=\"40\" x2=\"960\" y1=\"380.0\" y2=\"380.0\"/>"
              "<path class=\"area a\" style=\"fill:#e4572e;--anim:fade;--dur:1s;--d:1.60s\" "
              "d=\"M40.0,225.0L960.0,70.0L960.0,380.0L40.0,380.0Z\"/>"
              "<path class=\"ln a\" pathLength=\"1\" style=\"stroke:#e4572e;--anim:draw;--dur:1.8s;--d:0.30s\" "
              "d=\"M40.0,225.0L960.0,70.0\"/>"
              "<g class=\"a\" style=\"--anim:pop;transform-origin:40.0px 225.0px;--d:0.30s\"><circle cx=\"40.0\" "
              "cy=\"225.0\" r=\"11\" fill=\"#e4572e\" stroke=\"white\" stroke-width=\"4\"/><text x=\"40.0\" "
              "y=\"201.0\" text-anchor=\"middle\" font-size=\"26\" font-weight=\"700\">10</text></g>"
              "<text class=\"a\" style=\"--anim:fade;--d:0.20s\" x=\"40.0\" y=\"430.0\" text-anchor=\"middle\" "
              "font-size=\"24\" opacity=\".7\">A</text>"
              "<g class=\"a\" style=\"--anim:pop;transform-origin:960.0px 70.0px;--d:2.10s\"><circle cx=\"960.0\" "
              "cy=\"70.0\" r=\"11\" fill=\"#e4572e\" stroke=\"white\" stroke-width=\"4\"/><text x=\"960.0\" "
              "y=\"46.0\" text-anchor=\"middle\" font-size=\"26\" font-weight=\"700\">20</text></g>"
              "<text class=\"a\" style=\"--anim:fade;--d:0.20s\" x=\"960.0\" y=\"430.0\" text-anchor=\"middle\" "
              "font-size=\"24\" opacity=\".7\">B</text></svg></div>");
    // The dash length of 1 matches pathLength="1" on the path, so one dash covers the whole line
    // whatever its real length.
    EXPECT_EQ(html.css,
              ".chart svg{width:100%;height:auto;overflow:visible}.chart text{font-family:var(--font);"
              "fill:var(--ink)}.ln{fill:none;stroke-width:7;stroke-linecap:round;stroke-linejoin:round;"
              "stroke-dasharray:1}.area{opacity:.16}.grid{stroke:var(--line);stroke-width:2}");

    // One point sits at the left edge; negative values move the baseline below zero.
    html = chart_card_html({{"data", "Only, 5"}, {"style", "line"}}, DARK);
    // With a single point there is no step between points to divide by; x stays at 40 and the area
    // collapses to a vertical line.
    EXPECT_NE(html.body.find("d=\"M40.0,70.0L40.0,380.0L40.0,380.0Z\""), std::string::npos);
    html = chart_card_html({{"data", "Jan, -10\nFeb, 10\nMar, $1,000.5\nApr, 0"}}, DARK);
    // The scale runs from -10 to 1000.5, a span of 1010.5. Feb is 20 above the bottom, so y = 380
    // - 310 * 20 / 1010.5 = 373.9, and Apr at 0 gives 376.9. Four points divide the width of 920
    // into three steps of 306.7.
    EXPECT_NE(html.body.find("d=\"M40.0,380.0L346.7,373.9L653.3,70.0L960.0,376.9\""), std::string::npos);
    EXPECT_NE(html.body.find(">$1,000.5</text>"), std::string::npos);
    EXPECT_NE(html.body.find(">-10</text>"), std::string::npos);
    // The second of four points pops a third of the way along the line: 0.30 + 1.8 / 3 = 0.90 s.
    EXPECT_NE(html.body.find("transform-origin:346.7px 373.9px;--d:0.90s"), std::string::npos);
}
