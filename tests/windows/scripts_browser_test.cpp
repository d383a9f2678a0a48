// The real editor under Xvfb: Cyrillic and CJK typed through X into a text
// item's field are saved, and the still of the saved project draws them as
// glyphs, not as the replacement glyph of missing characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../app/editor_harness.hpp"
#include "app/editor_app.hpp"
#include "gui/widgets.hpp"
#include "live_editor.hpp"
#include "foundation/unicode.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "support/ink_masks.hpp"

// Last: Xlib defines words such as None and Status as macros.
#include <X11/Xlib.h>

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;

model::Project text_project(const std::string& text) {
    model::Project p = model::default_project();
    p.title = "Scripts";
    model::Element item = model::new_element(p, model::TextKind{text, 96.0f, "Clean"}, {0.0f, 0.0f});
    item.reveal = model::Reveal::Instant;
    p.zoom_out_at_end = false;
    p.elements.push_back(item);
    return p;
}

// Where the inspector's section header and text field of the selected item
// sit, and the colours left and right of the field's edge: the same editor
// run headless at the window's size lays the panel out alike.
struct FieldPlace {
    std::array<float, 4> header{};
    std::array<float, 4> field{};
};
FieldPlace field_place(const fs::path& file) {
    FieldPlace place;
    EditorUnderTest headless(app::StartOptions{.project_path = file.string()});
    gui::set_section_open("Content", false);  // as a new editor starts
    headless.app->selection = 0;
    headless.frame();
    headless.frame();
    if (const gui::WidgetRecord* header = headless.harness.find("Content")) place.header = header->rect;
    if (!headless.click("Content")) return place;
    headless.frame();
    if (const gui::WidgetRecord* field = headless.harness.find("##text")) place.field = field->rect;
    return place;
}

// Whether the field's fill shows just inside its right edge, against the
// panel just outside it.
bool field_shown(const RgbaPicture& p, const std::array<float, 4>& field) {
    if (p.width == 0) return false;
    const std::uint32_t y = std::uint32_t((field[1] + field[3]) / 2);
    const std::uint8_t* inside = p.at(std::uint32_t(field[2]) - 4, y);
    const std::uint8_t* outside = p.at(std::uint32_t(field[2]) + 3, y);
    return std::abs(inside[0] - outside[0]) + std::abs(inside[1] - outside[1]) + std::abs(inside[2] - outside[2]) > 6;
}

// Orange in the right panel's title row: the selected item's number badge.
bool item_selected(const RgbaPicture& p) {
    if (p.width != 1360) return false;
    std::uint32_t orange = 0;
    for (std::uint32_t y = 50; y < 95; ++y)
        for (std::uint32_t x = 1090; x < 1360; ++x) {
            const std::uint8_t* px = p.at(x, y);
            orange += std::abs(px[0] - 232) < 12 && std::abs(px[1] - 112) < 12 && std::abs(px[2] - 46) < 12;
        }
    return orange > 30;
}

// How far right the selection's orange behind the field's text reaches; 0
// when the field shows no selection (only a field being edited shows one).
std::uint32_t selection_end(const RgbaPicture& p, const std::array<float, 4>& field) {
    if (p.width == 0) return 0;
    std::uint32_t orange = 0, end = 0;
    for (std::uint32_t y = std::uint32_t(field[1]); y < std::uint32_t(field[3]); ++y)
        for (std::uint32_t x = std::uint32_t(field[0]); x < std::uint32_t(field[2]); ++x) {
            const std::uint8_t* px = p.at(x, y);
            if (std::abs(px[0] - 232) < 12 && std::abs(px[1] - 112) < 12 && std::abs(px[2] - 46) < 12) {
                ++orange;
                end = std::max(end, x + 1);
            }
        }
    return orange > 30 ? end : 0;
}

bool text_selected(const RgbaPicture& p, const std::array<float, 4>& field) { return selection_end(p, field) > 0; }

// Dark pixels of a still, as a mask.
std::vector<bool> ink_of(const fs::path& still) {
    const RgbaPicture p = read_png_rgba(test_support::slurp(still));
    std::vector<bool> ink;
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        ink.push_back(int(p.rgba[i]) + p.rgba[i + 1] + p.rgba[i + 2] < 3 * 110);
    return ink;
}

// The code points of UTF-8 text.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t pos = 0; pos < text.size();) points.push_back(foundation::decode_utf8(text, pos));
    return points;
}

// Binds a spare key of the editor's X server to each character of `text`
// outside its keyboard map, once, and answers the key names that type the
// text. xdotool's own way rebinds one spare key per character while typing,
// and an editor slow to read its events (a sanitizer build, a busy machine)
// then looks a key up under the binding of a later character.
std::vector<std::string> bind_keys(const LiveEditor& editor, const std::string& text) {
    const char* old_authority = std::getenv("XAUTHORITY");
    const std::string kept = old_authority ? old_authority : "";
    ::setenv("XAUTHORITY", editor.xauthority.c_str(), 1);
    Display* display = XOpenDisplay(editor.display.c_str());
    if (old_authority) ::setenv("XAUTHORITY", kept.c_str(), 1);
    else ::unsetenv("XAUTHORITY");
    if (!display) {
        ADD_FAILURE() << "no connection to " << editor.display;
        return {};
    }
    int low = 0, high = 0, per_key = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &per_key);
    std::vector<int> spare;
    for (int code = low; code <= high; ++code) {
        bool empty = true;
        for (int i = 0; i < per_key; ++i) empty = empty && map[(code - low) * per_key + i] == NoSymbol;
        if (empty) spare.push_back(code);
    }
    XFree(map);
    std::vector<std::string> keys;
    for (const char32_t point : code_points(text)) {
        if (point == U' ') {
            keys.push_back("space");
            continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "U%04X", unsigned(point));
        keys.push_back(name);
        if (point < 0x80) continue;
        if (spare.empty()) {
            ADD_FAILURE() << "no spare key for " << name;
            break;
        }
        // The same character with and without Shift.
        KeySym both[2] = {KeySym(0x01000000 | point), KeySym(0x01000000 | point)};
        XChangeKeyboardMapping(display, spare.back(), 2, both, 1);
        spare.pop_back();
    }
    XSync(display, False);
    XCloseDisplay(display);
    return keys;
}

class TypedScripts : public AutosavesCleared {};

TEST_F(TypedScripts, CyrillicAndCjkTypedInTheWindowReachTheStill) {
    TempFolder temp;
    const fs::path file = temp.path / "Scripts.strovel";
    test_support::spit(file, model::write_project_pretty(text_project("Board")));
    const FieldPlace place = field_place(file);
    const std::array<float, 4> field = place.field;
    ASSERT_GT(field[2] - field[0], 50.0f) << "the inspector shows the text field";
    const std::string typed = "Жизнь 日本語";

    {
        LiveEditor editor(temp.path, {file.string()});
        ASSERT_FALSE(editor.window.empty());
        const std::vector<std::string> keys = bind_keys(editor, typed);
        ASSERT_EQ(keys.size(), code_points(typed).size());
        const Ink ink = board_ink(settled_board(editor));
        ASSERT_GT(ink.count, 100u) << "the item is on the board";
        // Each step is repeated until its effect shows: a busy editor may miss
        // a click, and the section header toggles, so it is clicked again only
        // when the field has not come.
        ASSERT_TRUE(wait_until([&] {
            editor.click(ink.x, ink.y);
            return wait_until([&] { return item_selected(editor.screenshot()); }, std::chrono::seconds(5));
        }, std::chrono::seconds(60))) << "the item was never selected";
        ASSERT_TRUE(wait_until([&] {
            editor.click(std::uint32_t((place.header[0] + place.header[2]) / 2),
                         std::uint32_t((place.header[1] + place.header[3]) / 2));
            return wait_until([&] { return field_shown(editor.screenshot(), field); }, std::chrono::seconds(30));
        }, std::chrono::seconds(60))) << "the text field never showed";
        // Replace the text and save, until the file holds the typed text
        // (select-all makes a repeat replace, not add).
        const auto saved_text = [&] {
            auto saved = model::parse_project_json(test_support::slurp(file));
            if (!saved || saved->elements.empty()) return std::string();
            const auto* text = std::get_if<model::TextKind>(&saved->elements[0].kind);
            return text ? text->text : std::string();
        };
        // Each key goes only to a field that shows its whole text selected,
        // so a repeat replaces the text instead of adding to it. Characters
        // that reach the field in the frame that a click elsewhere ends its
        // editing are dropped, so the field is left only once it has taken
        // them all: a Ctrl+A typed after them selects the new text, whose
        // selection ends elsewhere than the old one's.
        std::uint32_t typed_end = 0;
        EXPECT_TRUE(wait_until([&] {
            if (saved_text() == typed) return true;
            std::uint32_t old_end = 0;
            const bool selected = wait_until([&] {
                editor.click(std::uint32_t((field[0] + field[2]) / 2), std::uint32_t((field[1] + field[3]) / 2));
                editor.x_tool("xdotool", {"key", "--clearmodifiers", "ctrl+a"});
                return wait_until([&] { return (old_end = selection_end(editor.screenshot(), field)) > 0; },
                                  std::chrono::seconds(30));
            }, std::chrono::seconds(90));
            if (!selected) return false;
            std::vector<std::string> args = {"key", "--clearmodifiers", "--delay", "50"};
            args.insert(args.end(), keys.begin(), keys.end());
            args.push_back("ctrl+a");
            editor.x_tool("xdotool", args);
            // The field held the typed text already (its save was what
            // failed): its selection ends where the typed text's does.
            const bool taken = wait_until([&] {
                const std::uint32_t end = selection_end(editor.screenshot(), field);
                if (end == 0 || (end == old_end && end != typed_end)) return false;
                typed_end = end;
                return true;
            }, std::chrono::seconds(60));
            if (!taken) return false;
            // Out of the field (shortcuts wait while text is edited), onto
            // the item, and saved once the field has let go.
            editor.click(ink.x, ink.y);
            if (!wait_until([&] { return !text_selected(editor.screenshot(), field); }, std::chrono::seconds(60)))
                return false;
            editor.x_tool("xdotool", {"key", "--clearmodifiers", "ctrl+s"});
            return wait_until([&] { return saved_text() == typed; }, std::chrono::seconds(30));
        })) << "saved: " << saved_text();
    }

    // The still of the saved project against one whose text is replacement
    // glyphs, one per character: the glyphs drawn are other shapes.
    auto project = model::parse_project_json(test_support::slurp(file));
    ASSERT_TRUE(project);
    std::string boxes;
    for (const char32_t point : code_points(typed)) boxes += point == U' ' ? " " : "\xEF\xBF\xBD";
    std::get<model::TextKind>(project->elements[0].kind).text = boxes;
    const fs::path boxes_file = temp.path / "Boxes.strovel";
    test_support::spit(boxes_file, model::write_project_pretty(*project));
    const fs::path still = temp.path / "typed.png", boxes_still = temp.path / "boxes.png";
    for (const auto& [source, out] : {std::pair{file, still}, std::pair{boxes_file, boxes_still}}) {
        const EntryRun made = run_ovrane({source.string(), "--still", out.string(), "--preview-at", "60", "--quality", "360"});
        ASSERT_EQ(made.code, 0) << made.err;
    }
    const std::vector<bool> glyphs = ink_of(still), replacement = ink_of(boxes_still);
    ASSERT_EQ(glyphs.size(), replacement.size());
    const auto [ink, box_ink, differ, either] = test_support::compare_ink(glyphs, replacement);
    EXPECT_GT(box_ink, 500u);
    EXPECT_GT(ink, 500u) << "the typed text is drawn";
    EXPECT_GT(differ, (ink + box_ink) / 2) << "as glyphs, not replacement boxes";
}

}  // namespace
