/*
 * Checks how a card's look is derived from its ink colour and font name. card_palette picks one of
 * two colour sets by the ink's luma, and card_font_css turns a font name into a CSS family list
 * plus, for a font file it can read, an @font-face rule with the bytes in base64. Most font tests
 * pass their own lookup, which stands between the name and the file; the last one leaves it out
 * and uses the fonts folder.
 */
#include "cards/theme.hpp"
#include "fonts/font_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ovrane::cards;
using ovrane::model::Rgb;

namespace {

constexpr std::string_view DEFAULTS = "'Inter','Segoe UI',Roboto,'Helvetica Neue',Arial,sans-serif";

std::filesystem::path write_file(const std::string& name, const std::string& bytes) {
    auto path = std::filesystem::temp_directory_path() / name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

TEST(CardTheme, PaletteFollowsInkLuma) {
    // The names describe the ink, not the colours: `dark` is the set expected for ink of luma 140
    // or less.
    const std::array<std::string_view, 6> dark{"#e4572e", "#2e86ab", "#f3a712", "#3bb273", "#7768ae", "#d1495b"};
    const std::array<std::string_view, 6> light{"#ff8a5b", "#5bc0eb", "#fde74c", "#9bc53d", "#c3a6ff", "#ff6b81"};
    EXPECT_EQ(card_ink_luma({140, 140, 140}), 140.0f);
    EXPECT_EQ(card_palette({140, 140, 140}), dark);
    EXPECT_EQ(card_palette({141, 141, 141}), light);
    EXPECT_EQ(card_palette({150, 150, 150}), light);
    // Luma is weighted, not averaged: 0.3 * 130 + 0.59 * 140 + 0.11 * 160 = 139.2 stays at or
    // below 140, while the plain mean of 143.3 would pick the other set.
    EXPECT_EQ(card_palette({130, 140, 160}), dark);
    EXPECT_EQ(card_palette({0, 0, 0}), dark);
    EXPECT_EQ(card_palette({255, 255, 255}), light);
    EXPECT_EQ(card_palette({255, 0, 0}), dark);  // luma 76.5
    EXPECT_EQ(card_palette({0, 255, 0}), light);  // luma 150.45
}

TEST(CardTheme, PresetFontsNeedNoFile) {
    std::vector<std::string> asked;
    auto font = write_file("ovrane-card-theme-preset.ttf", "abc");
    // This lookup finds a file for whatever it is asked, so a preset that consulted it would show
    // up in `asked` and gain an @font-face rule.
    FontFileLookup lookup = [&](const std::string& family) {
        asked.push_back(family);
        return std::optional(font);
    };
    const Rgb ink{34, 34, 34};
    for (std::string name : {"", " Clean ", "Clean", "\t"}) {
        CardTheme t = card_font_css(ink, name, lookup);
        EXPECT_EQ(t.font_family, DEFAULTS) << name;
        EXPECT_EQ(t.font_face_css, "") << name;
        EXPECT_EQ(t.ink, ink);
    }
    CardTheme t = card_font_css(ink, "Typewriter", lookup);
    EXPECT_EQ(t.font_family, "'Courier Prime','Courier New',monospace");
    EXPECT_EQ(t.font_face_css, "");
    t = card_font_css(ink, " Handwriting (pen)", lookup);
    EXPECT_EQ(t.font_family, "'Segoe Print','Bradley Hand','Comic Neue',cursive");
    EXPECT_EQ(t.font_face_css, "");
    EXPECT_TRUE(asked.empty());

    // Preset names are compared with case: "clean" is a family of its own.
    t = card_font_css(ink, "clean", lookup);
    EXPECT_EQ(t.font_family, "'clean'," + std::string(DEFAULTS));
    EXPECT_EQ(t.font_face_css, "@font-face{font-family:'clean';src:url(data:font/ttf;base64,YWJj)}");
    EXPECT_EQ(asked, std::vector<std::string>{"clean"});
}

TEST(CardTheme, NamedFontIsEmbedded) {
    // The explicit length is needed because the first byte is zero, where a plain C string would
    // end.
    std::string bytes("\x00\x01\x00\x00\xff\xfe", 6);
    auto font = write_file("ovrane-card-theme-sunny.ttf", bytes);
    std::vector<std::string> asked;
    FontFileLookup lookup = [&](const std::string& family) {
        asked.push_back(family);
        return std::optional(font);
    };
    CardTheme t = card_font_css({200, 10, 10}, "  Sunny's \\Hand ", lookup);
    EXPECT_EQ(asked, std::vector<std::string>{"Sunny's \\Hand"});
    // The lookup gets the trimmed name as typed, but quote and backslash are dropped for CSS,
    // where they would end or escape the quoted string.
    EXPECT_EQ(t.font_family, "'Sunnys Hand'," + std::string(DEFAULTS));
    EXPECT_EQ(t.font_face_css, "@font-face{font-family:'Sunnys Hand';src:url(data:font/ttf;base64,AAEAAP/+)}");
    EXPECT_EQ(t.ink, (Rgb{200, 10, 10}));
}

TEST(CardTheme, MissingOrUnreadableFontKeepsTheFallbackList) {
    const std::string family = "'Lobster'," + std::string(DEFAULTS);
    auto none = card_font_css({}, "Lobster", [](const std::string&) { return std::optional<std::filesystem::path>(); });
    EXPECT_EQ(none.font_family, family);
    EXPECT_EQ(none.font_face_css, "");

    auto gone = card_font_css({}, "Lobster", [](const std::string&) {
        return std::optional(std::filesystem::temp_directory_path() / "ovrane-no-such-font.ttf");
    });
    EXPECT_EQ(gone.font_family, family);
    EXPECT_EQ(gone.font_face_css, "");

    // The path exists but is a folder, so checking for existence alone would not be enough.
    auto folder = card_font_css({}, "Lobster", [](const std::string&) {
        return std::optional(std::filesystem::temp_directory_path());
    });
    EXPECT_EQ(folder.font_face_css, "");

    // A null lookup becomes an empty std::function, which throws when called; the result must
    // equal that of a font not found.
    auto no_lookup = card_font_css({}, "Lobster", nullptr);
    EXPECT_EQ(no_lookup.font_family, family);
    EXPECT_EQ(no_lookup.font_face_css, "");
}

TEST(CardTheme, DownloadedFontFileIsEmbedded) {
    // A family already downloaded into the fonts folder is found without any download.
    const auto path = ovrane::fonts::font_file_path("Card Test Family");
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "foobar";
    CardTheme t = card_font_css({0, 0, 0}, " Card Test Family ");
    EXPECT_EQ(t.font_family, "'Card Test Family'," + std::string(DEFAULTS));
    EXPECT_EQ(t.font_face_css, "@font-face{font-family:'Card Test Family';src:url(data:font/ttf;base64,Zm9vYmFy)}");
    // The file lies in the real fonts folder rather than the temporary one, so it is taken away
    // again.
    std::filesystem::remove(path);
}
