// The editor's layout at its smallest and its default window size, through
// the headless harness: every widget stays inside the panel that shows it,
// long labels end with "…" (and show whole on hover) or move to a line of
// their own, the top bar keeps every button, the title and the length, and
// dimmed text reads at 4.5:1.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "../app/editor_harness.hpp"
#include "app/editor_app.hpp"
#include "app/file_watch.hpp"
#include "app/history.hpp"
#include "app/preview.hpp"
#include "export/export_driver.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/native_frame.hpp"
#include "gui/widgets.hpp"
#include "model/agent_words.hpp"
#include "model/card_templates.hpp"
#include "model/timing.hpp"
#include "panels/shape_tile.hpp"
#include "panels/top_bar.hpp"

namespace {

using namespace ovrane;

using app::CHANGED_ON_DISK;

struct WindowSize {
    float width;
    float height;
};
constexpr WindowSize SIZES[] = {{960.0f, 600.0f}, {1360.0f, 820.0f}};

const char* const SECTION_TITLES[] = {"Video shape", "Background", "Drawing hand", "Look", "Camera",
                                      "Motion", "Voice & sound", "Music", "Presentation", "Ending",
                                      "Content", "Animation", "Voice-over", "Order", "Cards", "SVG & Lottie"};

struct Layout : test::EditorUnderTest {
    explicit Layout(WindowSize size) {
        harness.width = size.width;
        harness.height = size.height;
        for (const char* title : SECTION_TITLES) gui::set_section_open(title, true);
        // A voice-over made for every item, so its row shows all its buttons.
        for (model::Element& e : app->project.elements)
            e.narration = model::Narration{"Hello there", "system", "Samantha", "clip.wav", 2.4f, 0.0f};
        app->project.voice_pacing = model::VoicePacing::Flow;
        app->project.captions = true;
        frame();
        frame();
    }
    const gui::WidgetRecord& widget(std::string_view label) const {
        const gui::WidgetRecord* w = harness.find(label);
        if (!w) throw std::runtime_error(fmt::format("no widget {}", label));
        return *w;
    }
};

// Widgets whose right or left edge passes their panel's visible area by more
// than a hair (the panel's clip would cut them).
std::vector<std::string> past_their_panel(const gui::Harness& harness) {
    std::vector<std::string> out;
    for (const gui::WidgetRecord& w : harness.ui.widgets) {
        const bool zero = w.rect[2] <= w.rect[0];
        if (zero || w.panel[2] <= w.panel[0]) continue;
        // Below or above the visible part of a scrolling list is not cut.
        if (w.rect[1] >= w.panel[3] || w.rect[3] <= w.panel[1]) continue;
        if (w.rect[0] < w.panel[0] - 0.5f || w.rect[2] > w.panel[2] + 0.5f)
            out.push_back(fmt::format("{} [{:.0f}..{:.0f}] in [{:.0f}..{:.0f}]", w.label, w.rect[0], w.rect[2],
                                      w.panel[0], w.panel[2]));
    }
    return out;
}

bool ends_with_ellipsis_of(const std::string& shown, std::string_view whole) {
    const std::string ellipsis = "…";
    if (shown.size() <= ellipsis.size() || shown.substr(shown.size() - ellipsis.size()) != ellipsis) return false;
    return whole.starts_with(std::string_view(shown).substr(0, shown.size() - ellipsis.size()));
}

TEST(Layout, NoWidgetRunsPastItsPanelWithAnItemSelectedOrNone) {
    for (const WindowSize size : SIZES) {
        Layout editor(size);
        const std::string at = fmt::format("{}x{}", size.width, size.height);
        EXPECT_EQ(past_their_panel(editor.harness), std::vector<std::string>{}) << at << ", nothing selected";
        ASSERT_TRUE(editor.harness.find("Voice flows over the next items (natural)")) << at;

        for (std::size_t i = 0; i < editor.app->project.elements.size(); ++i) {
            editor.app->selection = i;
            editor.frame();
            editor.frame();
            ASSERT_TRUE(editor.harness.find("Voice-over")) << at << ", item " << i;
            EXPECT_EQ(past_their_panel(editor.harness), std::vector<std::string>{}) << at << ", item " << i;
        }

        // A long status and a running task share the top bar's room.
        editor.app->tasks.push_back({"Making the voice-over for every item of this animation…", "narr:1"});
        app::set_status(*editor.app, editor.harness.ui, CHANGED_ON_DISK);
        editor.frame();
        EXPECT_EQ(past_their_panel(editor.harness), std::vector<std::string>{}) << at << ", with a status";
    }
}

TEST(Layout, TheTopBarKeepsEveryButtonTheTitleAndTheLengthAtTheSmallestWindow) {
    for (const WindowSize size : SIZES) {
        Layout editor(size);
        editor.app->selection = 0;
        app::set_status(*editor.app, editor.harness.ui, CHANGED_ON_DISK);
        editor.frame();
        const std::string at = fmt::format("{}x{}", size.width, size.height);
        std::vector<const gui::WidgetRecord*> row;
        for (const char* label : {"✏ Ovrane", "File", "⟲ Undo", "⟳ Redo", "▶ Play", "▶ From here", "⬇ Export video",
                                  "🎤 Voice & music", "📋 Templates", "🎬 Director", "🔌 Agents"}) {
            const gui::WidgetRecord* w = editor.harness.find(label);
            ASSERT_TRUE(w) << at << ": " << label;
            row.push_back(w);
        }
        for (std::size_t i = 1; i < row.size(); ++i)
            EXPECT_GE(row[i]->rect[0], row[i - 1]->rect[2]) << at << ": " << row[i]->label << " overlaps";

        // The title and the length sit after the last button, inside the bar.
        const gui::WidgetRecord& length =
            editor.widget(panels::length_label(model::video_length(editor.app->project)));
        const gui::WidgetRecord* title = editor.harness.find(app::project_title(*editor.app));
        ASSERT_TRUE(title) << at;
        EXPECT_GE(title->rect[0], row.back()->rect[2]) << at;
        EXPECT_GE(length.rect[0], title->rect[2]) << at;
        EXPECT_LE(length.rect[2], size.width) << at;

        // The status shows its beginning, cut at its end.
        const gui::WidgetRecord& status = editor.widget(CHANGED_ON_DISK);
        EXPECT_GE(status.rect[0], row.back()->rect[2]) << at;
        EXPECT_LE(status.rect[2], title->rect[0]) << at;
        EXPECT_TRUE(status.shown.empty() || ends_with_ellipsis_of(status.shown, CHANGED_ON_DISK))
            << at << ": " << status.shown;
        if (size.width < 1000.0f) {
            EXPECT_TRUE(ends_with_ellipsis_of(status.shown, CHANGED_ON_DISK)) << status.shown;
            EXPECT_EQ(editor.widget("⟲ Undo").shown, "⟲") << "short labels where room is scarce";
        } else {
            EXPECT_EQ(editor.widget("⬇ Export video").shown, "") << "whole labels at the default size";
        }
    }
}

// The long labels users met cut mid-word, as the right and left panels show
// them at the smallest window.
TEST(Layout, LongLabelsEndWithAnEllipsisOrStandWhole) {
    Layout editor(SIZES[0]);
    struct Case {
        std::string label;
        std::string whole;  // the text the widget stands for
        bool cut;           // ends with "…" (else shown whole)
    };
    const std::vector<Case> scene_cases = {
        {"Voice flows over the next items (natural)", "Voice flows over the next items (natural)", true},
        {"##camera_style", "Cinematic swoop (pull back, push in)", true},
        {"##caption_style", "Best for the shape (pop-up words for phones, karaoke for wide)", true},
    };
    for (const Case& c : scene_cases) {
        const gui::WidgetRecord& w = editor.widget(c.label);
        if (c.cut) {
            EXPECT_TRUE(ends_with_ellipsis_of(w.shown, c.whole)) << c.label << " shows " << w.shown;
        } else {
            EXPECT_EQ(w.shown, "") << c.label;
        }
    }
    // Every card button shows its title whole ("🌐 Your own HTML" on a row
    // of its own) and stays in the panel.
    for (const model::CardTemplate& t : model::CARD_TEMPLATES) {
        const std::string label = fmt::format("{} {}", t.icon, t.title);
        const gui::WidgetRecord& w = editor.widget(label);
        EXPECT_EQ(w.shown, "") << label << " shows " << w.shown;
        EXPECT_LE(w.rect[2], w.panel[2] + 0.5f) << label;
    }

    editor.app->selection = 1;
    editor.frame();
    editor.frame();
    EXPECT_EQ(editor.widget("voice name").shown, "") << "Samantha shows whole";
    // The voice-over's Remove stays whole inside the panel (on a line of its
    // own when the row is full).
    const gui::WidgetRecord& remove = editor.widget("Remove");
    EXPECT_EQ(remove.shown, "");
    EXPECT_LE(remove.rect[2], remove.panel[2]);
}

// The labels users met cut short show whole at every window size: the
// voice model ("Computer voice (built in)"), Straighten, and the whole
// description under it stays inside the panel.
TEST(Layout, TheVoiceModelAndStraightenShowWhole) {
    for (const WindowSize size : {SIZES[0], SIZES[1], WindowSize{1920.0f, 1080.0f}}) {
        Layout editor(size);
        const std::string at = fmt::format("{}x{}", size.width, size.height);
        editor.app->selection = 1;
        editor.frame();
        editor.frame();
        for (const char* label : {"voice model", "voice name", "Straighten", "⟲ 90°", "⟳ 90°"}) {
            const gui::WidgetRecord& w = editor.widget(label);
            EXPECT_EQ(w.shown, "") << at << ": " << label;
            EXPECT_LE(w.rect[2], w.panel[2] + 0.5f) << at << ": " << label;
        }
    }
}

// While an export runs, its label, bar and stop button show whole in the
// top bar, after the last button and before the title, with and without a
// selection, at the smallest window and the default one.
TEST(Layout, TheExportProgressShowsItsLabelInTheTopBar) {
    for (const WindowSize size : SIZES)
        for (const bool selected : {false, true}) {
            Layout editor(size);
            const std::string at = fmt::format("{}x{}{}", size.width, size.height, selected ? ", selected" : "");
            auto [tx, rx] = platform::Channel<app::ExportOutcome>::unbounded();
            auto progress = std::make_shared<exporting::ExportProgress>();
            progress->total = 40;
            progress->frame = 10;
            editor.app->export_run =
                app::ExportRun{std::move(rx), {}, editor.app->project, progress, 1080, exporting::OutputKind::Mp4};
            if (selected) editor.app->selection = 0;
            for (int i = 0; i < 3; ++i) editor.frame();
            const gui::WidgetRecord& label = editor.widget("Saving video");
            const gui::WidgetRecord& bar = editor.widget("export progress");
            const gui::WidgetRecord& stop = editor.widget("✕");
            const gui::WidgetRecord& agents = *editor.harness.find("🔌 Agents");
            EXPECT_EQ(label.shown, "") << at;
            EXPECT_GE(label.rect[0], agents.rect[2]) << at << ": the label starts after the buttons";
            EXPECT_GE(bar.rect[0], label.rect[2]) << at;
            EXPECT_GE(stop.rect[0], bar.rect[2]) << at;
            EXPECT_LE(stop.rect[2], size.width) << at;
            editor.app->export_run.reset();
        }
}

// Labels in the panels' two-column grids show whole, and the controls beside
// them keep a useful width, whatever the window's size.
TEST(Layout, GridLabelsShowWholeAndTheBoardTextureShowsItsName) {
    for (const WindowSize size : {SIZES[0], SIZES[1], WindowSize{1920.0f, 1080.0f}}) {
        Layout editor(size);
        const std::string at = fmt::format("{}x{}", size.width, size.height);
        const gui::WidgetRecord& texture = editor.widget("##board_texture");
        EXPECT_EQ(texture.shown, "") << at << ": \"Subtle paper grain\" shows whole";
        EXPECT_GE(texture.rect[2] - texture.rect[0], 140.0f) << at;
        const gui::WidgetRecord& colour = editor.widget("Board colour");
        EXPECT_LE(colour.rect[2], colour.panel[2] + 0.5f) << at << ": the colour button ends inside the panel";
        EXPECT_GE(colour.rect[0], editor.widget("Blueprint").rect[2]) << at << ": after the last swatch";

        editor.app->selection = 0;
        editor.frame();
        editor.frame();
        for (const char* label : {"Entrance", "Emphasis", "Exit", "Camera move", "Entrance time", "Pause after"}) {
            const gui::WidgetRecord& w = editor.widget(label);
            EXPECT_EQ(w.shown, "") << at << ": " << label;
            EXPECT_GE(w.rect[2] - w.rect[0], ImGui::CalcTextSize(label).x - 0.5f) << at << ": " << label;
        }
        for (const char* control : {"##entrance", "##draw_secs"}) {
            const gui::WidgetRecord& w = editor.widget(control);
            EXPECT_GE(w.rect[2] - w.rect[0], 80.0f) << at << ": " << control;
            EXPECT_LE(w.rect[2], w.panel[2] + 0.5f) << at << ": " << control;
        }
    }
}

// The tool windows stay wholly inside the editor's window, title bar and
// bottom edge included, down to the smallest window.
TEST(Layout, ToolWindowsFitTheSmallestWindow) {
    struct Case {
        const char* title;
        bool app::WindowFlags::*flag;
    };
    const Case cases[] = {
        {"Voice & music on this computer", &app::WindowFlags::voice_music},
        {"Fonts", &app::WindowFlags::fonts},
        {"📋 Templates", &app::WindowFlags::templates},
        {"🎬 Director", &app::WindowFlags::director},
    };
    for (const WindowSize size : SIZES)
        for (const Case& c : cases) {
            Layout editor(size);
            const std::string at = fmt::format("{}x{} {}", size.width, size.height, c.title);
            editor.app->windows.*c.flag = true;
            editor.frame();
            editor.frame();
            const ImGuiWindow* window = ImGui::FindWindowByName(gui::ui_text(c.title).c_str());
            ASSERT_TRUE(window && window->Active) << at;
            EXPECT_GE(window->Pos.x, 0.0f) << at;
            EXPECT_GE(window->Pos.y, 0.0f) << at;
            EXPECT_LE(window->Pos.x + window->Size.x, size.width) << at;
            EXPECT_LE(window->Pos.y + window->Size.y, size.height) << at;
        }
}

TEST(Layout, SliderValuesSitBesideTheSliderNotUnderItsGrab) {
    Layout editor(SIZES[0]);
    editor.app->selection = 1;
    editor.frame();
    editor.frame();
    for (const char* id : {"##size", "##rotation"}) {
        const gui::WidgetRecord& slider = editor.widget(id);
        const gui::WidgetRecord& value = editor.widget(std::string(id) + " value");
        EXPECT_GE(value.rect[0], slider.rect[2]) << id;
        EXPECT_LE(value.rect[2], value.panel[2] + 0.5f) << id;
    }
}

TEST(Contrast, WatchModeHoverTextsAreLightOnADarkBox) {
    test::EditorUnderTest editor;
    editor.frame();
    app::watch_from(*editor.app, 0.0f);
    editor.frame();
    const std::string tall(panels::shape_names(model::VideoShape::Tall).long_name);
    const gui::WidgetRecord* button = editor.harness.find(tall);
    ASSERT_TRUE(button);
    editor.harness.mouse = {(button->rect[0] + button->rect[2]) / 2.0f, (button->rect[1] + button->rect[3]) / 2.0f};
    editor.frame();
    editor.frame();
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(tip && tip->Active) << "the shape button's hover text shows";
    const auto pixels = editor.harness.rasterise();
    int dark = 0, light = 0, all = 0;
    for (int y = int(tip->Pos.y) + 2; y < int(tip->Pos.y + tip->Size.y) - 2; ++y)
        for (int x = int(tip->Pos.x) + 2; x < int(tip->Pos.x + tip->Size.x) - 2; ++x) {
            const std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(editor.harness.width) + std::size_t(x)) * 4];
            const int luma = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
            dark += luma < 80;
            light += luma > 200;
            ++all;
        }
    ASSERT_GT(all, 0);
    EXPECT_GT(dark, all / 2) << "the box is dark";
    EXPECT_GT(light, 20) << "its letters are light";
}

TEST(Contrast, DimmedTextReadsAtFourAndAHalfToOneOnWhatItSitsOn) {
    EXPECT_NEAR(gui::contrast_ratio(gui::rgb(0, 0, 0), gui::rgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(gui::contrast_ratio(gui::rgb(119, 119, 119), gui::rgb(255, 255, 255)), 4.48, 0.01);
    EXPECT_NEAR(gui::contrast_ratio(gui::rgb(40, 90, 200), gui::rgb(40, 90, 200)), 1.0, 1e-9);

    gui::Harness harness;
    gui::apply_light_look();
    const ImU32 dimmed = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    EXPECT_EQ(dimmed, gui::DIM_TEXT);
    const struct {
        const char* where;
        ImU32 background;
    } grounds[] = {
        {"panel", gui::PANEL_FILL},
        {"text field", ImGui::GetColorU32(ImGuiCol_FrameBg)},
        {"hovered field", ImGui::GetColorU32(ImGuiCol_FrameBgHovered)},
        {"menu", ImGui::GetColorU32(ImGuiCol_PopupBg)},
        {"hovered section header", gui::rgb(226, 226, 226)},
        {"strip", gui::rgb(236, 237, 241)},
    };
    for (const auto& g : grounds)
        EXPECT_GE(gui::contrast_ratio(dimmed, g.background), 4.5) << g.where;
}

TEST(WindowPlace, TheDefaultWindowFitsTheMonitorsWorkArea) {
    const gui::NativeOptions options;  // 1360 x 820, at least 960 x 600
    struct Case {
        gui::ScreenArea area;
        gui::FrameEdges edges;
        gui::WindowPlace place;
    } cases[] = {
        {{0, 0, 1920, 1080}, {}, {280, 130, 1360, 820}},
        {{0, 0, 1366, 768}, {}, {3, 0, 1360, 768}},
        {{0, 27, 1280, 693}, {1, 30, 1, 1}, {0, 27, 1278, 662}},
        {{0, 0, 800, 500}, {}, {0, 0, 960, 600}},
        {{1920, 0, 1280, 1024}, {}, {1920 + 0, 102, 1280, 820}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::window_place(options, c.area, c.edges), c.place)
            << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height;
}

}  // namespace

namespace {

// The hover text now showing, as a rectangle (min x, min y, max x, max y).
std::optional<std::array<float, 4>> shown_tooltip() {
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    if (!tip || !tip->Active) return std::nullopt;
    return std::array<float, 4>{tip->Pos.x, tip->Pos.y, tip->Pos.x + tip->Size.x, tip->Pos.y + tip->Size.y};
}

bool rects_meet(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// Hovers each widget of `labels` that its panel shows and checks that its
// hover text covers no other widget of that panel and stays in the window.
// Answers how many hover texts showed.
int check_hover_texts(test::EditorUnderTest& editor, const std::vector<std::string>& labels, const std::string& at) {
    int shown = 0;
    for (const std::string& label : labels) {
        // The control itself: a row's label comes before it under the same name.
        const gui::WidgetRecord* w = nullptr;
        for (const gui::WidgetRecord& r : editor.harness.ui.widgets)
            if (r.label == label) w = &r;
        if (!w) {
            ADD_FAILURE() << at << ": no widget " << label;
            continue;
        }
        // Scrolled out of its panel: not hoverable as it stands.
        if (w->rect[1] < w->panel[1] || w->rect[3] > w->panel[3]) continue;
        const std::array<float, 4> own = w->rect;
        const std::array<float, 4> panel = w->panel;
        editor.harness.mouse = {(own[0] + own[2]) / 2.0f, (own[1] + own[3]) / 2.0f};
        for (int i = 0; i < 3; ++i) editor.frame(0.5f);
        const auto tip = shown_tooltip();
        if (!tip) continue;
        ++shown;
        EXPECT_GE((*tip)[0], -0.5f) << at << ": " << label;
        EXPECT_GE((*tip)[1], -0.5f) << at << ": " << label;
        EXPECT_LE((*tip)[2], editor.harness.width + 0.5f) << at << ": " << label;
        EXPECT_LE((*tip)[3], editor.harness.height + 0.5f) << at << ": " << label;
        for (const gui::WidgetRecord& other : editor.harness.ui.widgets) {
            if (other.panel != panel || other.rect == own || other.rect[2] <= other.rect[0]) continue;
            if (other.rect[1] >= panel[3] || other.rect[3] <= panel[1]) continue;
            EXPECT_FALSE(rects_meet(*tip, other.rect))
                << at << ": the hover text of " << label << " covers " << other.label;
        }
    }
    editor.harness.mouse = {-100.0f, -100.0f};
    return shown;
}

// The hover texts of the card buttons, the drawing tiles and the inspector's
// rows cover none of the controls around them (the next row of cards, the
// tile below, the fonts list and the Ink row), at the smallest window and a
// full-HD one.
TEST(HoverPlace, HoverTextsInTheSidePanelsCoverNoNeighbour) {
    for (const WindowSize size : {SIZES[0], WindowSize{1920.0f, 1080.0f}}) {
        const std::string at = fmt::format("{}x{}", size.width, size.height);
        test::EditorUnderTest editor;
        editor.harness.width = size.width;
        editor.harness.height = size.height;
        gui::set_section_open("Cards", true);
        editor.frame();
        editor.frame();
        std::vector<std::string> cards;
        for (const model::CardTemplate& t : model::CARD_TEMPLATES) cards.push_back(fmt::format("{} {}", t.icon, t.title));
        EXPECT_GE(check_hover_texts(editor, cards, at), 4) << at << ": card hover texts shown";
        gui::set_section_open("Cards", false);
        editor.frame();
        editor.frame();
        std::vector<std::string> tiles;
        for (const gui::WidgetRecord& w : editor.harness.ui.widgets)
            if (w.label.starts_with("Add a ") && tiles.size() < 6) tiles.push_back(w.label);
        const int tile_tips = check_hover_texts(editor, tiles, at);
        // At the smallest window the library starts below the panel's fold.
        if (size.height >= 1000.0f) {
            EXPECT_GE(tile_tips, 2) << at << ": tile hover texts shown";
        }

        std::size_t text_item = 0;
        while (text_item < editor.app->project.elements.size() &&
               !std::holds_alternative<model::TextKind>(editor.app->project.elements[text_item].kind))
            ++text_item;
        ASSERT_LT(text_item, editor.app->project.elements.size());
        editor.app->selection = text_item;
        gui::set_section_open("Content", true);
        editor.frame();
        editor.frame();
        EXPECT_EQ(check_hover_texts(editor, {"Font"}, at), 1) << at << ": the Font hover text shows";
    }
}

// The sections' summaries show whole beside their titles, and the empty
// voice-over field's hint whole inside it, at both sizes.
TEST(HoverPlace, SectionSummariesAndHintsShowWhole) {
    for (const WindowSize size : {SIZES[0], WindowSize{1920.0f, 1080.0f}}) {
        const std::string at = fmt::format("{}x{}", size.width, size.height);
        test::EditorUnderTest editor;
        editor.harness.width = size.width;
        editor.harness.height = size.height;
        gui::set_section_open("Cards", false);
        gui::set_section_open("SVG & Lottie", false);
        editor.frame();
        editor.frame();
        for (const char* section : {"Cards", "SVG & Lottie"}) {
            const std::string summary = std::string("summary of ") + section;
            const gui::WidgetRecord* w = editor.harness.find(summary);
            ASSERT_TRUE(w) << at << ": " << summary;
            EXPECT_EQ(w->shown, "") << at << ": " << summary << " shows as " << w->shown;
        }
        editor.app->selection = 0;
        editor.app->project.elements[0].narration.reset();
        gui::set_section_open("Voice-over", true);
        editor.frame();
        editor.frame();
        const char* hint = "Words to speak while this item appears";
        const gui::WidgetRecord* w = editor.harness.find(hint);
        ASSERT_TRUE(w) << at << ": the voice-over hint shows";
        EXPECT_EQ(w->shown, "") << at << ": the hint shows as " << w->shown;
    }
}

}  // namespace

namespace {

// Messages too long for the top bar's status slot at the smallest window (an
// export's result, the file watch's merge warnings) stay readable whole once
// their first seconds are over: every word drawn, in the window, below the
// bar, over none of the other controls.
TEST(WholeStatus, LongMessagesReadWholeAfterTheirFirstSecondsAtBothSizes) {
    const std::vector<std::string> messages{
        "Saved /home/sam/Videos/Ovrane exports/Big ideas, simply drawn (square, 1080p).mp4",
        app::SAVE_KEEPS_BOTH,
        fmt::format(fmt::runtime(app::SAVE_REPLACES_THEIRS),
                    fmt::arg("fields", "its text of item 1 (theirs: \"Leaves turn sunlight into sugar\")")),
        fmt::format(fmt::runtime(app::REMOVED_WHILE_YOURS), fmt::arg("items", "item 3 (text \"Alpha item\")"),
                    fmt::arg("it", "it"))};
    for (const WindowSize size : {WindowSize{960.0f, 600.0f}, WindowSize{1920.0f, 1080.0f}}) {
        Layout editor(size);
        for (const std::string& message : messages) {
            const std::string at = fmt::format("{}x{}, \"{}\"", size.width, size.height, message);
            app::set_status(*editor.app, editor.harness.ui, message);
            editor.frame();
            editor.frame(float(app::STATUS_SECS) + 1.0f);
            editor.frame(60.0f);
            const gui::WidgetRecord* in_bar = editor.harness.find(message);
            ASSERT_TRUE(in_bar) << at;
            std::string read;
            std::vector<std::array<float, 4>> lines;
            for (const gui::WidgetRecord& w : editor.harness.ui.widgets) {
                if (w.label != "whole status line") continue;
                std::string line = w.shown;
                while (!line.empty() && line.back() == ' ') line.pop_back();
                read += (read.empty() ? "" : " ") + line;
                lines.push_back(w.rect);
            }
            if (in_bar->shown.empty()) {
                EXPECT_TRUE(lines.empty()) << at << ": whole in the bar already";
                continue;
            }
            EXPECT_EQ(read, message) << at;
            for (const auto& line : lines) {
                EXPECT_GE(line[0], 0.0f) << at;
                EXPECT_LE(line[2], size.width) << at;
                EXPECT_LE(line[3], size.height) << at;
                for (const gui::WidgetRecord& other : editor.harness.ui.widgets) {
                    if (other.label == "whole status line" || other.label == "whole status" || other.label == "board")
                        continue;
                    if (other.rect[2] <= other.rect[0] || other.rect[3] <= other.rect[1]) continue;
                    // Scrolled out of its panel: not in sight.
                    if (other.rect[1] >= other.panel[3] || other.rect[3] <= other.panel[1]) continue;
                    EXPECT_FALSE(rects_meet(line, other.rect)) << at << ": over " << other.label;
                }
            }
        }
    }
}

}  // namespace

namespace {

// The hover text of the widget `label` (the last one of that name), once
// the pointer rests on it; none when none shows.
std::optional<std::array<float, 4>> tip_over(test::EditorUnderTest& editor, std::string_view label) {
    const gui::WidgetRecord* w = nullptr;
    for (const gui::WidgetRecord& r : editor.harness.ui.widgets)
        if (r.label == label) w = &r;
    if (!w) {
        ADD_FAILURE() << "no widget " << label;
        return std::nullopt;
    }
    editor.harness.mouse = {(w->rect[0] + w->rect[2]) / 2.0f, (w->rect[1] + w->rect[3]) / 2.0f};
    for (int i = 0; i < 3; ++i) editor.frame(0.5f);
    const auto tip = shown_tooltip();
    editor.harness.mouse = {-100.0f, -100.0f};
    editor.frame();
    return tip;
}

std::array<float, 4> window_rect(const char* title) {
    const ImGuiWindow* window = ImGui::FindWindowByName(gui::ui_text(title).c_str());
    if (!window || !window->Active) return {0, 0, 0, 0};
    return {window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x, window->Pos.y + window->Size.y};
}

// A hover text covers nothing it describes: not the Fonts window the Font
// button opened (its list), not the Director window the Director button
// opened (its close button), and for the inspector's Make voice-over not the
// left panel's buttons; each still shows whole inside the window.
TEST(HoverPlace, HoverTextsCoverNoOpenWindowNorTheOtherPanel) {
    for (const WindowSize size : {WindowSize{960.0f, 600.0f}, WindowSize{1920.0f, 1080.0f}}) {
        const std::string at = fmt::format("{}x{}", size.width, size.height);
        test::EditorUnderTest editor;
        editor.harness.width = size.width;
        editor.harness.height = size.height;
        for (const char* title : SECTION_TITLES) gui::set_section_open(title, false);
        gui::set_section_open("Content", true);
        editor.app->selection = 0;
        editor.app->windows.fonts = true;
        editor.frame();
        editor.frame();
        const auto fonts = window_rect("Fonts");
        ASSERT_GT(fonts[2], fonts[0]) << at << ": the Fonts window shows";
        const auto font_tip = tip_over(editor, "Font");
        ASSERT_TRUE(font_tip) << at;
        EXPECT_FALSE(rects_meet(*font_tip, fonts)) << at << ": the Font hover text covers the Fonts window";
        EXPECT_TRUE(editor.app->windows.fonts);

        editor.app->windows.fonts = false;
        editor.app->windows.director = true;
        editor.frame();
        editor.frame();
        const auto director = window_rect("🎬 Director");
        ASSERT_GT(director[2], director[0]) << at;
        std::string director_button;
        for (const gui::WidgetRecord& w : editor.harness.ui.widgets)
            if (w.label.starts_with("🎬") && w.rect[3] <= 46.0f) director_button = w.label;
        ASSERT_FALSE(director_button.empty()) << at;
        const auto director_tip = tip_over(editor, director_button);
        ASSERT_TRUE(director_tip) << at;
        EXPECT_FALSE(rects_meet(*director_tip, director)) << at << ": the Director hover text covers its window";
        EXPECT_GE((*director_tip)[0], -0.5f) << at;
        EXPECT_LE((*director_tip)[2], size.width + 0.5f) << at;

        editor.app->windows.director = false;
        gui::set_section_open("Content", false);
        gui::set_section_open("Voice-over", true);
        editor.app->project.elements[0].narration = model::Narration{"Hello there", "system", "", {}, 0.0f, 0.0f};
        editor.frame();
        editor.frame();
        const gui::WidgetRecord* make = editor.harness.find("🎤 Make voice-over");
        ASSERT_TRUE(make) << at;
        const std::array<float, 4> own_panel = make->panel;
        const auto voice_tip = tip_over(editor, "🎤 Make voice-over");
        ASSERT_TRUE(voice_tip) << at;
        for (const gui::WidgetRecord& other : editor.harness.ui.widgets) {
            if (other.panel == own_panel || other.label == "board" || other.rect[2] <= other.rect[0]) continue;
            if (other.rect[1] >= other.panel[3] || other.rect[3] <= other.panel[1]) continue;
            // The left panel's widgets, by where they stand.
            if (other.panel[0] > 0.5f || other.panel[2] >= size.width * 0.5f) continue;
            EXPECT_FALSE(rects_meet(*voice_tip, other.rect)) << at << ": Make voice-over's hover text covers "
                                                              << other.label;
        }
        EXPECT_LE((*voice_tip)[2], own_panel[0] + 0.5f) << at << ": beside the inspector";
    }
}

// Escape closes the tool window that has the focus (the Fonts window just
// opened) and leaves the selection alone; the next Escape clears it.
TEST(HoverPlace, EscapeClosesTheFocusedToolWindow) {
    test::EditorUnderTest editor;
    editor.app->selection = 0;
    editor.app->windows.fonts = true;
    editor.frame();
    editor.frame();
    ASSERT_GT(window_rect("Fonts")[2], 0.0f);
    editor.press(gui::Key::Escape);
    editor.frame();
    EXPECT_FALSE(editor.app->windows.fonts);
    EXPECT_EQ(editor.app->selection, std::optional<std::size_t>(0));
    editor.press(gui::Key::Escape);
    EXPECT_EQ(editor.app->selection, std::nullopt);
}

template <class E>
E choice_labelled(std::string_view label) {
    for (std::size_t i = 0; i < model::variant_count<E>(); ++i)
        if (model::agent_label(static_cast<E>(i)) == label) return static_cast<E>(i);
    ADD_FAILURE() << "no choice " << label;
    return E{};
}

// The animation choices users met cut ("Typewriter (letter…", "Hand-drawn
// unde…") show whole at the smallest window and a full-HD one, inside the
// panel.
TEST(Layout, TheAnimationChoicesShowWhole) {
    for (const WindowSize size : {WindowSize{960.0f, 600.0f}, WindowSize{1920.0f, 1080.0f}}) {
        const std::string at = fmt::format("{}x{}", size.width, size.height);
        Layout editor(size);
        for (const char* title : SECTION_TITLES) gui::set_section_open(title, false);
        gui::set_section_open("Animation", true);
        std::size_t text_item = 0;
        while (!std::holds_alternative<model::TextKind>(editor.app->project.elements.at(text_item).kind)) ++text_item;
        model::Element& item = editor.app->project.elements[text_item];
        item.reveal = choice_labelled<model::Reveal>("Typewriter (letter by letter)");
        item.emphasis = choice_labelled<model::Emphasis>("Hand-drawn underline");
        item.exit = choice_labelled<model::Exit>("Slide out to the bottom");
        editor.app->selection = text_item;
        editor.frame();
        editor.frame();
        for (const char* id : {"##entrance", "##emphasis", "##exit"}) {
            const gui::WidgetRecord& w = editor.widget(id);
            EXPECT_EQ(w.shown, "") << at << ": " << id << " shows " << w.shown;
            EXPECT_LE(w.rect[2], w.panel[2] + 0.5f) << at << ": " << id;
        }
    }
}

// The voice-over field wraps its words at its width instead of scrolling
// sideways; the text itself keeps its spaces, and typing at its end adds to
// it as typed.
TEST(Layout, TheVoiceOverFieldWrapsItsWords) {
    const std::string words =
        "Leaves turn sunlight, water and air into the sugar a tree lives on, and give back the oxygen we breathe.";
    for (const WindowSize size : {WindowSize{960.0f, 600.0f}, WindowSize{1920.0f, 1080.0f}}) {
        const std::string at = fmt::format("{}x{}", size.width, size.height);
        test::EditorUnderTest editor;
        editor.harness.width = size.width;
        editor.harness.height = size.height;
        for (const char* title : SECTION_TITLES) gui::set_section_open(title, false);
        gui::set_section_open("Voice-over", true);
        editor.app->selection = 0;
        editor.app->project.elements[0].narration = model::Narration{words, "system", "", {}, 0.0f, 0.0f};
        editor.frame();
        editor.frame();
        ASSERT_TRUE(editor.click("##voice_text")) << at;
        for (int i = 0; i < 3 && !ImGui::GetIO().WantTextInput; ++i) editor.frame();
        ASSERT_TRUE(ImGui::GetIO().WantTextInput) << at;
        ImGuiInputTextState* field = ImGui::GetInputTextState(ImGui::GetActiveID());
        ASSERT_TRUE(field) << at;
        int breaks = 0;
        for (int i = 0; i < field->CurLenW; ++i) breaks += field->TextW[i] == '\n';
        EXPECT_GE(breaks, 2) << at << ": the words shown on lines of the field's width";
        // The cursor at the end, then a word typed there.
        ImGui::GetIO().AddInputCharactersUTF8("");
        field->Stb.cursor = field->CurLenW;
        field->Stb.select_start = field->Stb.select_end = field->Stb.cursor;
        ImGui::GetIO().AddInputCharactersUTF8(" Thanks");
        editor.frame();
        editor.frame();
        EXPECT_EQ(editor.app->project.elements[0].narration->text, words + " Thanks") << at;
        field = ImGui::GetInputTextState(ImGui::GetActiveID());
        ASSERT_TRUE(field) << at;
        EXPECT_EQ(field->ScrollX, 0.0f) << at << ": no sideways scroll";
    }
}

}  // namespace
