// Text in scripts the built-in fonts lack (CJK) and in those they carry
// (Cyrillic, Greek) is drawn with real glyphs in a still, not with the
// replacement glyph the fonts fall back to.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_fixtures.hpp"
#include "export/stills.hpp"
#include "foundation/unicode.hpp"
#include "scene/decode_picture.hpp"
#include "support/ink_masks.hpp"
#include "support/test_files.hpp"

namespace ovrane::exporting {
namespace {

namespace fs = std::filesystem;

// One text item in the middle of a plain board, whole from the start.
model::Project text_board(const std::string& text) {
    model::Project p = export_testing::end_hold_only(0.5f);
    p.background = {255, 255, 255};
    p.vignette = false;
    p.texture = model::BoardTexture::Clean;
    p.hand_look = model::HandLook::Classic;
    p.zoom_out_at_end = false;
    p.camera_drift = false;
    p.punch_in = false;
    auto item = export_testing::board_item(1, model::TextKind{text, 160.0f, "Clean"}, {0.0f, 0.0f},
                                           model::Reveal::Instant, 0.0f, 0.05f, 0.1f);
    item.color = {0, 0, 0};
    item.camera = model::Camera{{0.0f, 0.0f}, 1.0f};
    p.elements = {item};
    p.next_id = 2;
    return p;
}

// Which pixels of a still are ink (dark on the white board).
std::vector<bool> ink_mask(const fs::path& still) {
    auto picture = scene::decode_picture_file(still);
    EXPECT_TRUE(picture);
    std::vector<bool> mask;
    if (!picture) return mask;
    for (std::size_t i = 0; i + 3 < picture->rgba.size(); i += 4)
        mask.push_back(int(picture->rgba[i]) + picture->rgba[i + 1] + picture->rgba[i + 2] < 3 * 128);
    return mask;
}

TEST(StillScripts, EveryScriptDrawsGlyphsNotReplacementBoxes) {
    const fs::path dir = test_support::scratch_dir("still-scripts");
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"cyrillic", "Жизнь"}, {"greek", "Λόγος"}, {"japanese", "ひらがな"}, {"chinese", "中文字"}, {"korean", "한국어"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same number of replacement glyphs: what missing glyphs look like.
        std::string boxes;
        std::size_t pos = 0;
        while (pos < c.text.size()) {
            foundation::decode_utf8(c.text, pos);
            boxes += "\xEF\xBF\xBD";
        }
        const fs::path text_still = dir / (std::string(c.name) + ".png");
        const fs::path box_still = dir / (std::string(c.name) + "-boxes.png");
        ASSERT_TRUE(render_still_frame(text_board(c.text), text_still.string(), 240, model::VideoShape::Wide, 0.3f));
        ASSERT_TRUE(render_still_frame(text_board(boxes), box_still.string(), 240, model::VideoShape::Wide, 0.3f));
        const std::vector<bool> text_ink = ink_mask(text_still);
        const std::vector<bool> box_ink = ink_mask(box_still);
        ASSERT_EQ(text_ink.size(), box_ink.size());
        const auto [text_count, box_count, differ, either] = test_support::compare_ink(text_ink, box_ink);
        ASSERT_GT(box_count, 500u) << "the replacement glyphs are drawn";
        EXPECT_GT(text_count, 300u) << "the text is drawn";
        // Glyphs of the script cover other pixels than the boxes do.
        EXPECT_GT(double(differ), 0.5 * double(either)) << differ << " of " << either << " ink pixels differ";
    }
}

}  // namespace
}  // namespace ovrane::exporting
