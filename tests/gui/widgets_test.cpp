// The editor's own widgets: the shared section header and the guarded
// numeric fields, driven in the headless harness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/harness.hpp"
#include "gui/number_fields.hpp"
#include "gui/widgets.hpp"

namespace {

using namespace ovrane;

TEST(NumberFields, RefuseWhatIsNotFiniteAndClampRanges) {
    // A value that is not finite is refused, not clamped: -inf with a range of 0 to 10 yields no
    // value, where the finite -0.5 yields 0. Without a range a finite value passes unchanged,
    // however large.
    const float inf = std::numeric_limits<float>::infinity();
    const gui::NumberRange range{0.0f, 10.0f};
    struct Case {
        float candidate;
        std::optional<gui::NumberRange> range;
        std::optional<float> stored;
    } cases[] = {
        {3.5f, std::nullopt, 3.5f},   {-1e30f, std::nullopt, -1e30f}, {inf, std::nullopt, std::nullopt},
        {-inf, range, std::nullopt},  {std::nanf(""), range, std::nullopt}, {12.0f, range, 10.0f},
        {-0.5f, range, 0.0f},         {7.0f, range, 7.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::accepted_number(c.candidate, c.range), c.stored) << c.candidate;
}

// Two panels showing a section of one title.
struct TwoPanels {
    gui::Harness harness;
    gui::AppCallbacks callbacks;
    // One entry per panel, left then right, for the latest frame.
    std::vector<bool> open;
    std::string summary = "Samantha, 0.0 s";

    TwoPanels() {
        // The callback points back at this object, so it must not be copied or moved once built.
        callbacks.update = [this](gui::Ui& ui) {
            // Without this the entries of earlier frames would pile up and the comparisons with
            // two values would fail.
            open.clear();
            float x = 0.0f;
            for (const char* name : {"##left", "##right"}) {
                ImGui::SetNextWindowPos(ImVec2(x, 0.0f));
                ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
                ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration);
                open.push_back(gui::section_header(ui, "Voice & sound", summary));
                // The button exists only while the section is open, so finding "inside##left" or
                // "inside##right" in the harness shows that the body was drawn, apart from what
                // section_header returned.
                if (open.back()) gui::button(ui, std::string("inside") + name);
                ImGui::End();
                // Panels 300 wide at steps of 400 leave a gap of 100, so a click on one cannot
                // land on the other.
                x += 400.0f;
            }
        };
        harness.frame(callbacks);
    }
};

TEST(SectionHeader, StartsClosedOpensOnAClickAndSharesItsStateByTitle) {
    TwoPanels panels;
    EXPECT_EQ(panels.open, (std::vector<bool>{false, false}));
    EXPECT_FALSE(panels.harness.find("inside##left"));
    const gui::WidgetRecord* row = panels.harness.find("Voice & sound");
    ASSERT_TRUE(row);
    EXPECT_FLOAT_EQ(row->rect[3] - row->rect[1], 30.0f);
    EXPECT_GT(row->rect[2] - row->rect[0], 250.0f) << "the full width of the panel";

    // The press alone does nothing; the release over the row opens it, in
    // both panels at once.
    panels.harness.mouse = {(row->rect[0] + row->rect[2]) / 2, (row->rect[1] + row->rect[3]) / 2};
    // The mouse is already placed over the row's middle; this frame sees the press and must leave
    // both sections closed.
    panels.harness.mouse_down = true;
    panels.harness.frame(panels.callbacks);
    EXPECT_EQ(panels.open, (std::vector<bool>{false, false}));
    panels.harness.mouse_down = false;
    // The first frame sees the release, the second draws both panels from the state it left. A
    // single frame could show a panel drawn before the change.
    panels.harness.frame(panels.callbacks);
    panels.harness.frame(panels.callbacks);
    EXPECT_EQ(panels.open, (std::vector<bool>{true, true}));
    EXPECT_TRUE(panels.harness.find("inside##left"));
    EXPECT_TRUE(panels.harness.find("inside##right"));

    // A click on the other panel's header closes both.
    ASSERT_TRUE(panels.harness.click("Voice & sound", panels.callbacks));
    panels.harness.frame(panels.callbacks);
    EXPECT_EQ(panels.open, (std::vector<bool>{false, false}));
}

TEST(SectionHeader, StoredStateOpensASectionBeforeItIsDrawn) {
    TwoPanels panels;
    // No click is involved: the setter alone must open the title in both panels by the next frame.
    gui::set_section_open("Voice & sound", true);
    panels.harness.frame(panels.callbacks);
    EXPECT_EQ(panels.open, (std::vector<bool>{true, true}));
}

TEST(SectionHeader, SummaryIsCutToItsRoom) {
    gui::Harness harness;  // builds the fonts
    const std::string summary = "Samantha reads every word slowly, 12.5 s";
    EXPECT_EQ(gui::fitted_summary("Script only", 500.0f, 12.0f), "Script only");
    // 80 pixels are too few for the sentence at size 12, so the checks below expect a shorter text
    // that ends in an ellipsis.
    const std::string cut = gui::fitted_summary(summary, 80.0f, 12.0f);
    ASSERT_FALSE(cut.empty());
    EXPECT_LT(cut.size(), summary.size());
    // The ellipsis is one character but three bytes in UTF-8, hence the 3 here and in the other
    // checks of cut text.
    EXPECT_EQ(cut.substr(cut.size() - 3), "…");
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(summary.rfind(cut.substr(0, cut.size() - 3), 0), 0u) << "a prefix of the summary";
    // Measured with a huge maximum width and no wrapping, so x is the length of the whole text on
    // one line.
    EXPECT_LE(gui::body_font()->CalcTextSizeA(12.0f, 1e9f, 0.0f, cut.c_str()).x, 80.0f);
    // A summary may vanish altogether, unlike fitted_text, which keeps one character even in a
    // room of 1.
    EXPECT_EQ(gui::fitted_summary(summary, 4.0f, 12.0f), "") << "no room: no summary";
}

TEST(FittedText, CutsAtAWholeCharacterAndKeepsAtLeastOne) {
    gui::Harness harness;  // builds the fonts
    ImFont* font = gui::body_font();
    const float size = gui::BODY_FONT_SIZE;
    const auto width = [&](const std::string& t) { return font->CalcTextSizeA(size, 1e9f, 0.0f, t.c_str()).x; };
    struct Case {
        std::string text;
        float room;
        // The exact places of these cuts would depend on the font's widths, so such cases check
        // properties instead of a fixed text.
        std::string want;  // empty: any cut that fits and is a prefix with "…"
    } cases[] = {
        {"Remove", 200.0f, "Remove"},
        {"Cinematic swoop (pull back, push in)", 120.0f, ""},
        {"Ünïcödé wörds everywhere", 60.0f, ""},
        {"Samantha", 1.0f, "S…"},
        {"Voice flows over", 70.0f, ""},
    };
    for (const Case& c : cases) {
        const std::string got = gui::fitted_text(c.text, c.room, font, size);
        // Cases with a fixed result stop here and skip the width check, which "S…" in a room of
        // one pixel could not meet.
        if (!c.want.empty()) {
            EXPECT_EQ(got, c.want) << c.text;
            continue;
        }
        // More than the ellipsis itself must remain. This also keeps `stem` from being empty,
        // which its back() below needs.
        ASSERT_GT(got.size(), 3u) << c.text;
        EXPECT_EQ(got.substr(got.size() - 3), "…") << c.text;
        const std::string stem = got.substr(0, got.size() - 3);
        EXPECT_TRUE(c.text.starts_with(stem)) << got;
        EXPECT_NE(stem.back(), ' ') << "no blank before the ellipsis: " << got;
        EXPECT_LE(width(got), c.room) << got;
    }
}

TEST(FittedWidgets, LabelsTooLongForTheirPanelEndWithAnEllipsisAndStayInside) {
    gui::Harness harness;
    // The suffixes added to this text below give each widget a label of its own, so the harness
    // can look them up one by one.
    const std::string long_label = "A label far too long for the narrow panel it sits in";
    bool ticked = false;
    gui::AppCallbacks callbacks;
    callbacks.update = [&](gui::Ui& ui) {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(180.0f, 400.0f));
        ImGui::Begin("##narrow", nullptr, ImGuiWindowFlags_NoDecoration);
        gui::button(ui, long_label);
        gui::button(ui, "Short");
        gui::checkbox(ui, long_label + "##tick", ticked);
        gui::radio(ui, long_label + "##radio", true);
        gui::label(ui, long_label + " (label)", IM_COL32(0, 0, 0, 255));
        gui::strong_label(ui, long_label + " (strong)", 17.0f, IM_COL32(0, 0, 0, 255));
        // Applies to the next item only, the combo, whose long chosen text must then be cut to
        // fit.
        ImGui::SetNextItemWidth(120.0f);
        // ImGui wants EndCombo only after a begin that returned true.
        if (gui::begin_combo(ui, "choice##choice", long_label)) ImGui::EndCombo();
        ImGui::End();
    };
    harness.frame(callbacks);
    harness.frame(callbacks);
    // `cut` says whether an ellipsis is expected. The combo is looked up as "choice", without its
    // "##" part, while the checkbox and radio keep theirs; its cut text is the chosen value, not
    // that short name.
    struct Case {
        std::string label;
        bool cut;
    } cases[] = {
        {long_label, true},          {"Short", false},
        {long_label + "##tick", true}, {long_label + "##radio", true},
        {long_label + " (label)", true}, {long_label + " (strong)", true},
        {"choice", true},
    };
    for (const Case& c : cases) {
        const gui::WidgetRecord* w = harness.find(c.label);
        ASSERT_TRUE(w) << c.label;
        // `shown` is empty when the label was drawn whole, as for "Short".
        EXPECT_EQ(!w->shown.empty(), c.cut) << c.label << " shows " << w->shown;
        if (c.cut) {
            EXPECT_EQ(w->shown.substr(w->shown.size() - 3), "…") << c.label;
        }
        // Half a pixel of slack at the panel's right edge.
        EXPECT_LE(w->rect[2], w->panel[2] + 0.5f) << c.label;
        // The panel itself must not have grown past its 180 pixels, or the check above would pass
        // for a widget that is too wide.
        EXPECT_LE(w->panel[2], 180.0f) << c.label;
    }
    // The checkbox keeps working under its cut label.
    ASSERT_TRUE(harness.click(long_label + "##tick", callbacks));
    EXPECT_TRUE(ticked);
}

}  // namespace
