// The Fonts window: the joined font list, its filters, the row states, and
// a pick applied to the selected text. The web-font service is a fake curl
// serving fixture files (there is no network here).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/editor_app.hpp"
#include "app/editor_harness.hpp"
#include "fonts/fake_curl.hpp"
#include "fonts/font_files.hpp"
#include "fonts/font_tasks.hpp"
#include "paint/context.hpp"
#include "support/test_files.hpp"
#include "windows/fonts_window.hpp"

namespace ovrane::windows {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const fs::path kCatalogueFixture = fs::path(OVRANE_FIXTURES) / "fonts" / "google-catalog.json";

Names names_of(const std::vector<FontEntry>& entries, std::string_view search = "",
               std::string_view category = "All") {
    Names names;
    for (const FontEntry& e : entries)
        if (keep_font_entry(e, search, category)) names.push_back(e.name);
    return names;
}

const FontEntry& entry_named(const std::vector<FontEntry>& entries, const std::string& name) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const FontEntry& e) { return e.name == name; });
    EXPECT_NE(it, entries.end()) << name;
    return *it;
}

app::FontState sample_state() {
    app::FontState s;
    s.downloaded = {{"Caveat", "/fonts/Caveat.ttf"}, {"Aladin", "/fonts/Aladin.ttf"}};
    s.catalogue = {{"Caveat", "Handwriting"}, {"Zeyada", "Handwriting"}, {"Roboto Slab", "Serif"},
                   {"DejaVu Sans", "Sans serif"}};
    s.installed = {{"DejaVu Sans", "/usr/share/fonts/DejaVuSans.ttf"}, {"Noto Local", "/usr/share/fonts/Noto.ttf"}};
    s.catalogue_status = "ready";
    return s;
}

TEST(FontList, JoinsTheSourcesOnceEachInTheirOrder) {
    const std::vector<FontEntry> entries = font_entries(sample_state());
    const Names all = names_of(entries);
    // Built in, then the downloaded fonts by name, then the 55 recommended,
    // then what the catalogue and this computer add.
    ASSERT_EQ(all.size(), 3u + 2u + 54u + 3u + 1u);  // Caveat is downloaded, recommended and catalogued
    EXPECT_EQ(Names(all.begin(), all.begin() + 6),
              (Names{"Clean", "Handwriting (pen)", "Typewriter", "Aladin", "Caveat", "Patrick Hand"}));
    EXPECT_EQ(Names(all.end() - 4, all.end()), (Names{"Zeyada", "Roboto Slab", "DejaVu Sans", "Noto Local"}));
    EXPECT_EQ(std::count(all.begin(), all.end(), "Caveat"), 1);

    const FontEntry& caveat = entry_named(entries, "Caveat");
    EXPECT_EQ(caveat.label, "Handwriting");
    EXPECT_EQ(caveat.file, fs::path("/fonts/Caveat.ttf"));
    EXPECT_EQ(entry_named(entries, "Aladin").label, "Downloaded");
    EXPECT_EQ(entry_named(entries, "DejaVu Sans").origin, FontOrigin::Web);
    EXPECT_EQ(entry_named(entries, "Noto Local").label, "On this computer");
}

TEST(FontList, SearchAndCategoryFilters) {
    const std::vector<FontEntry> entries = font_entries(sample_state());
    struct Case {
        std::string_view search, category;
        Names expected;
    };
    const Case cases[] = {
        {"CAVE", "All", {"Caveat"}},
        {"cave", "Handwriting", {"Caveat"}},
        {"", "Downloaded", {"Aladin", "Caveat"}},
        {"", "On this computer", {"Noto Local"}},  // DejaVu Sans is listed as a web font
        {"", "Serif", {"Playfair Display", "Merriweather", "Lora", "DM Serif Display", "Roboto Slab"}},
        {"slab", "Sans serif", {}},
        {"no such font", "All", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names_of(entries, c.search, c.category), c.expected) << c.search << " / " << c.category;
}

TEST(FontList, OfflineCatalogueStillListsBuiltInDownloadedAndRecommended) {
    app::FontState s;
    s.downloaded = {{"Aladin", "/fonts/Aladin.ttf"}};
    s.catalogue_status = "offline";
    EXPECT_EQ(names_of(font_entries(s)).size(), 3u + 1u + 55u);
}

TEST(FontList, RowStates) {
    app::FontState s = sample_state();
    s.downloading = {"Zeyada"};
    s.errors = {{"Roboto Slab", "Couldn't download Roboto Slab."}};
    const std::vector<FontEntry> entries = font_entries(s);
    const std::pair<std::string, std::string> cases[] = {
        {"Clean", "Built in"},          {"Caveat", "Handwriting"},     {"Pacifico", "Script · ⬇"},
        {"Zeyada", "Downloading…"},     {"Roboto Slab", std::string(FONT_FAILED)},
        {"Noto Local", "On this computer"},
    };
    for (const auto& [name, state] : cases) EXPECT_EQ(font_row_state(entry_named(entries, name), s), state) << name;
}

TEST(FontList, SampleText) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "Big ideas, simply drawn"},
        {"Big ideas,\r\nsimply drawn", "Big ideas,"},
        {"   \nsecond line", "Big ideas, simply drawn"},
        {"", "Big ideas, simply drawn"},
        {"Ünïcödé characters are counted, not bytes: x", "Ünïcödé characters are count"},
    };
    for (const auto& [text, sample] : cases) EXPECT_EQ(font_sample_text(text), sample);
}

// A row too narrow for its sample ends it after a whole word with "…",
// never inside a word; without room for one word the name stands alone.
TEST(FontList, SampleLineEndsAfterAWholeWord) {
    paint::PaintContext ctx;
    const paint::FontId font = paint::FontId::proportional(20.0f);
    const std::string sample = "Big ideas, simply drawn";
    const auto width = [&](const std::string& text) { return ctx.layout_no_wrap(text, font, {})->size.x; };
    const std::string whole = "Clean  ·  " + sample;
    EXPECT_EQ(font_sample_line(ctx, "Clean", sample, font, width(whole)), whole);
    const struct {
        std::string fits;  // the widest line the room is made for
        std::string line;
    } cases[] = {
        {whole.substr(0, whole.size() - 1), "Clean  ·  Big ideas, simply…"},
        {"Clean  ·  Big ideas, simply…", "Clean  ·  Big ideas, simply…"},
        {"Clean  ·  Big ideas, simpl", "Clean  ·  Big ideas,…"},
        {"Clean  ·  Big ide", "Clean  ·  Big…"},
        {"Clean  ·  Bi", "Clean"},
    };
    for (const auto& c : cases) EXPECT_EQ(font_sample_line(ctx, "Clean", sample, font, width(c.fits)), c.line) << c.fits;
}

// The window in the editor, with the catalogue and a download served by the
// fake curl. The frame's font step is another part of the editor: here the
// test stores the font threads' results the way that step does.
class FontsWindowFakeCurl : public testing::Test {
public:
    void SetUp() override {
        fonts::testing::clear_fonts_dir();
        curl.serve_catalogue(test_support::slurp(kCatalogueFixture));
        editor.app->windows.fonts = true;
        fonts::list_fonts_task(editor.app->font_state.tx, editor.app->gui);
        for (int i = 0; i < 2; ++i) store(receive());
        editor.frame();
    }
    fonts::FontResult receive() {
        auto message = editor.app->font_state.rx.receive_timeout(std::chrono::minutes(2));
        EXPECT_TRUE(message.has_value());
        return message ? std::move(*message) : fonts::FontResult{};
    }
    void store(fonts::FontResult result) {
        app::FontState& s = editor.app->font_state;
        if (auto* catalogue = std::get_if<fonts::FontCatalogue>(&result)) {
            s.catalogue.clear();
            for (const fonts::WebFont& f : catalogue->fonts) s.catalogue.emplace_back(f.family, f.category);
            s.catalogue_status = s.catalogue.empty() ? "offline" : "ready";
        } else if (auto* installed = std::get_if<fonts::FontsInstalled>(&result)) {
            s.installed.clear();
            for (const fonts::InstalledFont& f : installed->fonts) s.installed.emplace_back(f.name, f.path.string());
        } else if (auto* download = std::get_if<fonts::FontDownload>(&result)) {
            s.downloading.erase(download->family);
            if (download->file)
                s.downloaded[download->family] = *download->file;
            else
                s.errors[download->family] = download->file.error();
        }
    }
    // The font rows laid out in the last frame, top to bottom.
    Names rows() const {
        Names names;
        for (const gui::WidgetRecord& w : editor.harness.ui.widgets)
            if (w.label.ends_with("##font")) names.push_back(w.label.substr(0, w.label.size() - 6));
        return names;
    }
    bool shows(std::string_view label) const { return editor.harness.find(label) != nullptr; }

    fonts::testing::FakeCurl curl;
    test::EditorUnderTest editor;
};

TEST_F(FontsWindowFakeCurl, ListsFiltersAndAppliesAPickedFont) {
    app::EditorApp& a = *editor.app;
    EXPECT_EQ(a.font_state.catalogue.size(), 5u);
    EXPECT_TRUE(shows("Select a text item on the board to apply a font."));
    EXPECT_TRUE(shows("Picking a font downloads it once, then it works offline."));
    const Names first = rows();
    ASSERT_GE(first.size(), 6u);
    EXPECT_EQ(Names(first.begin(), first.begin() + 4), (Names{"Clean", "Handwriting (pen)", "Typewriter", "Caveat"}));

    // The category combo: the list opens, "Display" is picked and kept.
    ASSERT_TRUE(editor.click("font category"));
    editor.frame();
    ASSERT_TRUE(editor.click("category:Display"));
    editor.frame();
    const Names display = rows();
    ASSERT_GE(display.size(), 2u);
    EXPECT_EQ(Names(display.begin(), display.begin() + 2), (Names{"Lobster", "Bebas Neue"}));
    a.font_search = "LOBSTER";
    editor.frame();
    EXPECT_EQ(rows(), (Names{"Lobster", "Lobster Two"}));

    // A text item selected: its first line is the sample, a click picks.
    // The fake curl serves the family's stylesheet and file.
    curl.serve_css("@font-face { font-family: 'Zeyada'; src: url(https://fonts.gstatic.com/s/zeyada/v1/z.ttf) "
                   "format('truetype'); }\n");
    curl.serve_font_file(fonts::testing::kSansFile);
    a.selection = 0;
    a.font_search = "zeyada";
    ASSERT_TRUE(editor.click("font category"));
    editor.frame();
    ASSERT_TRUE(editor.click("category:All"));
    editor.frame();
    EXPECT_FALSE(shows("Select a text item on the board to apply a font."));
    ASSERT_EQ(rows(), (Names{"Zeyada"}));
    EXPECT_EQ(font_row_state(entry_named(font_entries(a.font_state), "Zeyada"), a.font_state), "Handwriting · ⬇");
    ASSERT_TRUE(editor.click("Zeyada##font"));
    const auto* text = std::get_if<model::TextKind>(&a.project.elements[0].kind);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font, "Zeyada");

    // The download of the picked family.
    fonts::download_font_task(a.font_state.tx, a.gui, "Zeyada");
    store(receive());
    ASSERT_TRUE(a.font_state.downloaded.contains("Zeyada"));
    EXPECT_TRUE(fs::exists(a.font_state.downloaded["Zeyada"]));
    a.font_search = "";
    ASSERT_TRUE(editor.click("font category"));
    editor.frame();
    ASSERT_TRUE(editor.click("category:Downloaded"));
    editor.frame();
    EXPECT_EQ(rows(), (Names{"Zeyada"}));
    EXPECT_EQ(font_row_state(entry_named(font_entries(a.font_state), "Zeyada"), a.font_state), "Downloaded");
    EXPECT_EQ(text->font, "Zeyada");
}

// A download that failed: its row says so briefly, beside the name and
// clear of it, the window says the whole message and what to do, and
// picking the font again tries it again.
TEST_F(FontsWindowFakeCurl, AFailedDownloadSaysWhatToDoAndPickingRetries) {
    app::EditorApp& a = *editor.app;
    const std::string unreachable = "Couldn't reach Google Fonts for \"Caveat\": the network is unreachable.";
    a.font_state.tx.send(fonts::FontDownload{"Caveat", std::unexpected(unreachable)});
    a.font_search = "caveat";
    editor.frame();
    editor.frame();
    ASSERT_TRUE(a.font_state.errors.contains("Caveat"));
    EXPECT_EQ(font_row_state(entry_named(font_entries(a.font_state), "Caveat"), a.font_state), FONT_FAILED);
    const std::string words = unreachable + " " + std::string(FONT_FAILED_ADVICE);
    const gui::WidgetRecord* said = editor.harness.find(words);
    ASSERT_TRUE(said) << "the message and what to do show above the list";
    EXPECT_EQ(said->shown, "");
    EXPECT_LE(said->rect[2], said->panel[2] + 0.5f);
    const gui::WidgetRecord* row = editor.harness.find("Caveat##font");
    ASSERT_TRUE(row);
    EXPECT_GT(row->rect[1], said->rect[3] - 0.5f) << "the list starts under the message";

    curl.serve_css("@font-face { font-family: 'Caveat'; src: url(https://fonts.gstatic.com/s/caveat/v1/c.ttf) "
                   "format('truetype'); }\n");
    curl.serve_font_file(fonts::testing::kSansFile);
    ASSERT_TRUE(editor.click("Caveat##font"));
    EXPECT_FALSE(a.font_state.errors.contains("Caveat"));
    EXPECT_TRUE(a.font_state.downloading.contains("Caveat") || a.font_state.downloaded.contains("Caveat"));
    editor.frame();
    EXPECT_FALSE(editor.harness.find(words));
    // The retry's own answer arrives through the window's font step.
    for (int i = 0; i < 600 && a.font_state.downloading.contains("Caveat"); ++i) {
        auto message = a.font_state.rx.receive_timeout(std::chrono::minutes(2));
        ASSERT_TRUE(message);
        a.font_state.tx.send(std::move(*message));
        editor.frame();
    }
    EXPECT_TRUE(a.font_state.downloaded.contains("Caveat"));
}

}  // namespace
}  // namespace ovrane::windows
