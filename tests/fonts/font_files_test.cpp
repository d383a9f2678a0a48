// Finding font files: the downloaded families' paths, the installed-font scan
// with its depth rule, names and order, and the lookup that combines both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_curl.hpp"
#include "fonts/font_files.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/unicode.hpp"

namespace ovrane::fonts {
namespace {

namespace fs = std::filesystem;
using testing::clear_fonts_dir;
using testing::spit;

// HOME has to be set, since a path cannot be built from the null pointer getenv would return.
fs::path home() { return fs::path(std::getenv("HOME")); }

// A temporary folder removed at the end of the test.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the folder's final name over the six X characters, so it needs a writable
        // string and not a literal. It returns a pointer into that same string, which is copied
        // into path before tmpl goes out of scope.
        std::string tmpl = (fs::temp_directory_path() / "ovrane-font-tree-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The names are compared exactly, case included, and the first match wins. The result points into
// the caller's vector, so it is valid only while that vector lives and is not changed; null means
// no such name.
const InstalledFont* find_named(const std::vector<InstalledFont>& fonts, const std::string& name) {
    auto it = std::find_if(fonts.begin(), fonts.end(), [&](const InstalledFont& f) { return f.name == name; });
    return it == fonts.end() ? nullptr : &*it;
}

class FontFiles : public ::testing::Test {
protected:
    void SetUp() override { clear_fonts_dir(); }
    // The scan reads these folders under HOME, so fonts left by one test would turn up in the next
    // one's results. They are deleted whole, which means HOME has to be a scratch folder for the
    // test run.
    void TearDown() override {
        clear_fonts_dir();
        std::error_code ec;
        fs::remove_all(home() / ".local/share/fonts", ec);
        fs::remove_all(home() / ".fonts", ec);
        fs::remove_all(home() / "Library", ec);
    }
};

TEST_F(FontFiles, FontsFolderIsInTheDataFolderAndRecreatedOnEveryCall) {
    fs::path dir = fonts_dir();
    EXPECT_EQ(dir, foundation::app_data_dir() / "fonts");
    fs::remove_all(dir);
    EXPECT_TRUE(fs::is_directory(fonts_dir()));
}

TEST_F(FontFiles, DownloadedFileNameKeepsSpacesAndCaseAndReplacesSlashes) {
    struct Case {
        std::string family;
        std::string file;
    };
    // Each slash or backslash becomes one underscore while dots stay, so "../../evil" turns into
    // the single name ".._.._evil.ttf" and cannot climb out of the fonts folder.
    const Case cases[] = {
        {"Open Sans", "Open Sans.ttf"},
        {"Patrick Hand SC", "Patrick Hand SC.ttf"},
        {"../../evil", ".._.._evil.ttf"},
        {"a\\b/c", "a_b_c.ttf"},
        {"Noto Sans JP", "Noto Sans JP.ttf"},
    };
    for (const Case& c : cases) {
        fs::path path = font_file_path(c.family);
        EXPECT_EQ(path.parent_path(), fonts_dir()) << c.family;
        EXPECT_EQ(path.filename().string(), c.file) << c.family;
    }
}

TEST_F(FontFiles, MissingFontsSkipBuiltInEmptyAndDownloadedNames) {
    // The text is no real font: the presence of a file at the family's path is enough to count it
    // as downloaded.
    spit(font_file_path("Lobster"), "downloaded");
    const std::vector<std::string> names = {"Clean", "Pacifico", "Typewriter", "", "Lobster",
                                            "Handwriting (pen)", "clean", "Pacifico"};
    std::vector<std::string> missing;
    // The position is both input and output: each call resumes there and moves it on, ending at 8,
    // the size of the list, where further calls give nothing. "clean" is reported because built-in
    // names match by exact case, and "Pacifico" comes twice because repeats are not merged.
    std::size_t pos = 0;
    while (auto name = next_missing_font(names, pos)) missing.push_back(*name);
    EXPECT_EQ(missing, (std::vector<std::string>{"Pacifico", "clean", "Pacifico"}));
    EXPECT_EQ(pos, names.size());
    EXPECT_FALSE(next_missing_font(names, pos));
}

TEST_F(FontFiles, WalkReadsFiveLevelsOfSubfoldersAndNoMore) {
    TempDir tree;
    fs::path folder = tree.path;
    spit(folder / "Top.ttf", "x");
    for (int depth = 1; depth <= 7; ++depth) {
        // The path grows in place, so each level lies inside the one before: Depth_3.ttf ends up
        // in level1/level2/level3.
        folder /= "level" + std::to_string(depth);
        spit(folder / ("Depth_" + std::to_string(depth) + ".ttf"), "x");
    }
    std::vector<InstalledFont> found;
    walk_font_folder(tree.path, 0, found);
    std::vector<std::string> names;
    for (const InstalledFont& f : found) names.push_back(f.name);
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Depth 1", "Depth 2", "Depth 3", "Depth 4", "Depth 5", "Top"}));

    // The same rule counted from a deeper start.
    found.clear();
    // Starting in level1 at depth 1 gives level5 depth 5, the last one read, so Depth 1 to Depth 5
    // are found: five files.
    walk_font_folder(tree.path / "level1", 1, found);
    EXPECT_EQ(found.size(), 5u);
    found.clear();
    // Depth 6 is already past the limit, so not even Top.ttf, which lies directly in the folder,
    // is listed.
    walk_font_folder(tree.path, 6, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(FontFiles, WalkListsTrueTypeAndOpenTypeFilesByNameOnly) {
    TempDir tree;
    // The extension counts in any mix of case, and only the last one: "Serif.Pro.Ttf" keeps its
    // inner dot and "font.ttf.bak" is left out. A bare ".ttf" is a name without an extension.
    const char* files[] = {"Patrick_Hand.TTF", "Open_Sans_Bold.otf", "Lobster.woff2", "Lobster.woff",
                           "Noto.ttc",         ".ttf",               "README",        "Serif.Pro.Ttf",
                           "font.ttf.bak"};
    for (const char* file : files) spit(tree.path / file, "x");
    // A folder whose name looks like a font file is walked, not listed.
    spit(tree.path / "Fake.ttf" / "Inner_Font.ttf", "x");
    // Folders reached through a symbolic link are walked too.
    TempDir other;
    spit(other.path / "Linked.ttf", "x");
    // Locals are destroyed in reverse order, so the link's target goes first; remove_all then
    // deletes the link itself without following it.
    fs::create_directory_symlink(other.path, tree.path / "link");

    std::vector<InstalledFont> found;
    walk_font_folder(tree.path, 0, found);
    std::vector<std::string> names;
    for (const InstalledFont& f : found) names.push_back(f.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Inner Font", "Linked", "Open Sans Bold", "Patrick Hand", "Serif.Pro"}));
    const InstalledFont* patrick = find_named(found, "Patrick Hand");
    ASSERT_NE(patrick, nullptr);
    EXPECT_EQ(patrick->path, tree.path / "Patrick_Hand.TTF");
}

TEST_F(FontFiles, WalkOfAMissingFolderAddsNothing) {
    // The entry already in the list shows that a walk appends to what the caller passes and does
    // not clear it.
    std::vector<InstalledFont> found{{"Kept", "/x/Kept.ttf"}};
    walk_font_folder("/no/such/folder", 0, found);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(FontFiles, SystemScanFindsDejaVuSans) {
    std::vector<InstalledFont> fonts = scan_system_fonts();
    // This needs the DejaVu fonts installed on the machine. The name comes from the file name,
    // which has no underscores to turn into spaces.
    const InstalledFont* sans = find_named(fonts, "DejaVuSans");
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->path, testing::kSansFile);
    EXPECT_NE(find_named(fonts, "DejaVuSansMono"), nullptr);
}

TEST_F(FontFiles, ScanIsSortedIgnoringCaseWithTheFirstFoundOfEachName) {
    // The user's ~/.local/share/fonts comes before ~/.fonts and ~/Library/Fonts.
    spit(home() / ".local/share/fonts/Open_Sans.ttf", "x");
    spit(home() / ".fonts/Open_Sans.ttf", "x");
    spit(home() / ".fonts/sub/Open Sans.otf", "x");
    spit(home() / "Library/Fonts/Open_Sans.ttf", "x");
    spit(home() / ".fonts/banana_Test.ttf", "x");
    spit(home() / ".fonts/Apple_Test.ttf", "x");

    std::vector<InstalledFont> fonts = scan_system_fonts();
    std::vector<InstalledFont> open_sans;
    for (const InstalledFont& f : fonts) {
        if (f.name == "Open Sans") open_sans.push_back(f);
    }
    ASSERT_EQ(open_sans.size(), 1u);
    EXPECT_EQ(open_sans[0].path, home() / ".local/share/fonts/Open_Sans.ttf");

    for (std::size_t i = 1; i < fonts.size(); ++i) {
        // Equality is allowed here because names that differ only in case have the same lower-case
        // form.
        EXPECT_LE(foundation::to_lower_full(fonts[i - 1].name), foundation::to_lower_full(fonts[i].name));
        EXPECT_NE(fonts[i - 1].name, fonts[i].name);
    }
    auto position = [&](const std::string& name) {
        return std::find_if(fonts.begin(), fonts.end(), [&](const InstalledFont& f) { return f.name == name; });
    };
    EXPECT_LT(position("Apple Test"), position("banana Test"));
}

TEST_F(FontFiles, FindFontFilePrefersTheDownloadedFile) {
    EXPECT_EQ(find_font_file("DejaVuSans"), testing::kSansFile);
    // From here the same family exists in both places, and the answer changes from the installed
    // file to the downloaded one.
    spit(font_file_path("DejaVuSans"), "downloaded");
    EXPECT_EQ(find_font_file("DejaVuSans"), font_file_path("DejaVuSans"));
    // Installed names must match exactly.
    EXPECT_FALSE(find_font_file("dejavusans"));
    EXPECT_FALSE(find_font_file("No Such Family"));
    // This file appears after earlier lookups have run, so finding it shows that a lookup notices
    // fonts installed since.
    spit(home() / ".local/share/fonts/My_Hand.otf", "x");
    EXPECT_EQ(find_font_file("My Hand"), home() / ".local/share/fonts/My_Hand.otf");
}

}  // namespace
}  // namespace ovrane::fonts
