// Web fonts through a stand-in curl program (there is no network here): the
// catalogue and its cache, the download of one family with every message,
// and fetching the fonts a project lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "fake_curl.hpp"
#include "fonts/font_files.hpp"
#include "fonts/web_fonts.hpp"
#include "foundation/download.hpp"
#include "platform/temporaries.hpp"

namespace ovrane::fonts {
namespace {

namespace fs = std::filesystem;
using testing::FakeCurl;
using testing::slurp;
using testing::spit;

using Args = std::vector<std::string>;

const std::string kCss =
    "/* latin */\n@font-face {\n  font-family: 'Patrick Hand';\n  src: "
    "url(https://fonts.gstatic.com/s/patrickhand/v23/LDI1apSQOAYtSuYWp8ZhfYe8XsLL.ttf) format('truetype');\n}\n";
const std::string kFontLink = "https://fonts.gstatic.com/s/patrickhand/v23/LDI1apSQOAYtSuYWp8ZhfYe8XsLL.ttf";

Args css_call(const std::string& query) {
    return {"-sfL",    "--connect-timeout", "10", "--max-time", "30", "-A",
            "curl/8", "https://fonts.googleapis.com/css2?family=" + query};
}

// The downloads' files in the making: named as this program's temporaries.
std::vector<fs::path> part_files() {
    std::vector<fs::path> parts;
    for (const fs::path& p : testing::files_in(fonts_dir())) {
        if (platform::temporary_owner(p.filename().string())) parts.push_back(p);
    }
    return parts;
}

class WebFontsWithFakeCurl : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_fonts_dir();
        foundation::forget_reach();
    }
    void TearDown() override { testing::clear_fonts_dir(); }
    FakeCurl curl;
};

// ---- catalogue ----

TEST_F(WebFontsWithFakeCurl, CatalogueIsFetchedOnceAndCachedAsReceived) {
    const std::string body =
        ")]}'\n{\"familyMetadataList\": [{\"family\": \"Patrick Hand\", \"category\": \"Handwriting\"},"
        " {\"family\": \"Roboto\", \"category\": \"Sans Serif\"}]}\n";
    curl.serve_catalogue(body);
    const std::vector<WebFont> expected = {{"Patrick Hand", "Handwriting"}, {"Roboto", "Sans serif"}};

    EXPECT_EQ(load_google_font_catalogue(), expected);
    ASSERT_EQ(curl.calls().size(), 1u);
    EXPECT_EQ(curl.calls()[0], (Args{"-sfL", "--connect-timeout", "10", "--max-time", "40",
                                      "https://fonts.google.com/metadata/fonts"}));
    EXPECT_EQ(slurp(fonts_dir() / "google-catalog.json"), body);

    // The second time the cache answers and curl is not run.
    EXPECT_EQ(load_google_font_catalogue(), expected);
    EXPECT_EQ(curl.calls().size(), 1u);
    // Only the cache file is left in the fonts folder.
    EXPECT_EQ(testing::files_in(fonts_dir()).size(), 1u);
}

TEST_F(WebFontsWithFakeCurl, CatalogueFailureGivesEmptyListAndNoCache) {
    // No catalogue to serve: the stand-in exits 22 like curl -f on an HTTP error.
    EXPECT_TRUE(load_google_font_catalogue().empty());
    EXPECT_EQ(curl.calls().size(), 1u);
    EXPECT_FALSE(fs::exists(fonts_dir() / "google-catalog.json"));
    // Without a cache the next call asks again.
    EXPECT_TRUE(load_google_font_catalogue().empty());
    EXPECT_EQ(curl.calls().size(), 2u);
}

TEST_F(WebFontsWithFakeCurl, CachedTextWithoutACatalogueGivesEmptyListAndIsNotFetchedAgain) {
    curl.serve_catalogue(")]}'{\"familyMetadataList\": [{\"family\": \"Never Read\"}]}");
    const char* bad_caches[] = {
        "",
        "<html>error</html>",
        ")]}'",
        "[{\"family\": \"A\"}]",
        "{\"familyMetadataList\": {\"family\": \"A\"}}",
        "{\"fonts\": []}",
        "{\"familyMetadataList\": [{\"family\": \"A\"}",
    };
    for (const char* cache : bad_caches) {
        spit(fonts_dir() / "google-catalog.json", cache);
        EXPECT_TRUE(load_google_font_catalogue().empty()) << cache;
    }
    EXPECT_TRUE(curl.calls().empty());
}

TEST_F(WebFontsWithFakeCurl, CatalogueEntriesAndCategories) {
    spit(fonts_dir() / "google-catalog.json",
         ")]}')]}'  \n {\"familyMetadataList\": ["
         "{\"family\": \"Lora\", \"category\": \"SERIF\"},"
         "42, \"Text\", null,"
         "{\"category\": \"Serif\"},"
         "{\"family\": 7, \"category\": \"Serif\"},"
         "{\"family\": \"Inter\", \"category\": \"sans-serif\"},"
         "{\"family\": \"Roboto\", \"category\": \"Sans Serif\"},"
         "{\"family\": \"Bungee\", \"category\": \"Display\"},"
         "{\"family\": \"Caveat\", \"category\": \"HANDWRITING\"},"
         "{\"family\": \"Fira Code\", \"category\": \"Monospace\"},"
         "{\"family\": \"Noto Symbols\", \"category\": \"Symbols Ünd More\"},"
         "{\"family\": \"No Category\"},"
         "{\"family\": \"Empty Category\", \"category\": \"\"},"
         "{\"family\": \"Number Category\", \"category\": 3},"
         "{\"family\": \"\", \"category\": \"Serif\"}"
         "]} \n\t");
    const std::vector<WebFont> expected = {
        {"Lora", "Serif"},
        {"Inter", "Sans serif"},
        {"Roboto", "Sans serif"},
        {"Bungee", "Display"},
        {"Caveat", "Handwriting"},
        {"Fira Code", "Monospace"},
        {"Noto Symbols", "symbols Ünd more"},
        {"No Category", "Other"},
        {"Empty Category", "Other"},
        {"Number Category", "Other"},
        {"", "Serif"},
    };
    EXPECT_EQ(load_google_font_catalogue(), expected);
    EXPECT_TRUE(curl.calls().empty());
}

// ---- download ----

TEST_F(WebFontsWithFakeCurl, DownloadFetchesTheLinkIntoAPartFileAndRenamesItIntoPlace) {
    curl.serve_css(kCss);
    curl.serve_font_file(testing::kSansFile);

    auto file = google_font_download("Patrick Hand");
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(*file, font_file_path("Patrick Hand"));
    EXPECT_EQ(slurp(*file), slurp(testing::kSansFile));

    auto calls = curl.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], css_call("Patrick+Hand"));
    ASSERT_EQ(calls[1].size(), 9u);
    EXPECT_EQ(Args(calls[1].begin(), calls[1].begin() + 6),
              (Args{"-sfL", "--connect-timeout", "10", "--max-time", "60", "-o"}));
    fs::path part = calls[1][6];
    EXPECT_EQ(part.parent_path(), fonts_dir());
    // Named as this process's temporary, which a download killed half-way
    // leaves for the next one to sweep, and not as a font, which the editor
    // would list as a family while it grows.
    const auto owner = platform::temporary_owner(part.filename().string());
    ASSERT_TRUE(owner) << part;
    EXPECT_EQ(owner->pid, ::getpid());
    EXPECT_NE(part.extension(), ".ttf");
    EXPECT_EQ(calls[1][7], "--");
    EXPECT_EQ(calls[1][8], kFontLink);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(part_files().empty());
}

TEST_F(WebFontsWithFakeCurl, PresentFileIsAnsweredWithoutRunningCurl) {
    spit(font_file_path("Lobster"), "already here");
    auto file = google_font_download("Lobster");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, font_file_path("Lobster"));
    EXPECT_EQ(slurp(*file), "already here");
    EXPECT_TRUE(curl.calls().empty());
}

TEST_F(WebFontsWithFakeCurl, LinkIsTakenFromTheFirstUrlWithQuotesRemoved) {
    struct Case {
        std::string css;
        std::string link;
    };
    const Case cases[] = {
        {"src: url('https://x.test/a.ttf') format('truetype');", "https://x.test/a.ttf"},
        {"src: url(\"https://x.test/b.ttf\");", "https://x.test/b.ttf"},
        {"src: url('\"'https://x.test/c.ttf\"'');", "https://x.test/c.ttf"},
        {"a { src: url(https://x.test/d.ttf) } b { src: url(https://x.test/e.ttf) }", "https://x.test/d.ttf"},
        // A link that looks like an option is still passed as the address.
        {"src: url(--config=/etc/passwd)", "--config=/etc/passwd"},
    };
    curl.serve_font_file(testing::kMonoFile);
    int n = 0;
    for (const Case& c : cases) {
        curl.serve_css(c.css);
        std::string family = "Quote Case " + std::to_string(++n);
        auto file = google_font_download(family);
        ASSERT_TRUE(file) << c.css << ": " << file.error();
        auto calls = curl.calls();
        ASSERT_GE(calls.back().size(), 2u);
        EXPECT_EQ(calls.back()[calls.back().size() - 2], "--");
        EXPECT_EQ(calls.back().back(), c.link) << c.css;
    }
}

TEST_F(WebFontsWithFakeCurl, DownloadMessages) {
    struct Case {
        const char* what;
        const char* family;
        std::optional<std::string> css;  // nothing: the stylesheet request fails
        std::string message;
        std::size_t runs;
    };
    const Case cases[] = {
        {"unknown family", "  Not A Font ", std::nullopt, "Google Fonts has no font called \"  Not A Font \".", 1},
        {"no link", "Linkless", "@font-face { font-family: 'X'; }", "No download link in Google's answer.", 1},
        {"unclosed link", "Unclosed", "src: url('https://x.test/a.ttf' format", "Bad download link.", 1},
    };
    for (const Case& c : cases) {
        FakeCurl fresh;
        if (c.css) fresh.serve_css(*c.css);
        fresh.serve_font_file(testing::kSansFile);
        auto file = google_font_download(c.family);
        ASSERT_FALSE(file) << c.what;
        EXPECT_EQ(file.error(), c.message) << c.what;
        EXPECT_EQ(fresh.calls().size(), c.runs) << c.what;
        EXPECT_FALSE(fs::exists(font_file_path(c.family))) << c.what;
    }
    EXPECT_TRUE(testing::files_in(fonts_dir()).empty());
}

// Offline, curl cannot reach the service: the message says so rather than
// that the family does not exist; an answer of the service (an HTTP error)
// still means there is no such family.
TEST_F(WebFontsWithFakeCurl, UnreachableServiceIsToldFromAMissingFamily) {
    const std::string unreachable =
        "Couldn't reach Google Fonts for \"Patrick Hand\": the network is unreachable.";
    struct Case {
        int status;
        bool at_the_font;  // the stylesheet came, the font file did not
        std::string message;
    };
    const Case cases[] = {
        {6, false, unreachable},   // no name resolution
        {7, false, unreachable},   // no connection
        {28, false, unreachable},  // out of time
        {35, false, unreachable},  // no secure channel
        {56, false, unreachable},  // nothing received
        {22, false, "Google Fonts has no font called \"Patrick Hand\"."},
        {6, true, unreachable},
        {28, true, unreachable},
        {22, true, "The font download failed."},
    };
    for (const Case& c : cases) {
        FakeCurl fresh;
        fresh.serve_css(kCss);
        fresh.serve_font_file(testing::kSansFile);
        if (c.at_the_font) fresh.fail_font(c.status);
        else fresh.fail_css(c.status);
        auto file = google_font_download("Patrick Hand");
        ASSERT_FALSE(file) << c.status;
        EXPECT_EQ(file.error(), c.message) << c.status << (c.at_the_font ? " at the font" : " at the stylesheet");
        EXPECT_EQ(fresh.calls().size(), c.at_the_font ? 2u : 1u) << c.status;
        EXPECT_TRUE(testing::files_in(fonts_dir()).empty()) << c.status;
    }
}

TEST_F(WebFontsWithFakeCurl, FailedTransferLeavesNoPartFile) {
    curl.serve_css(kCss);  // but no font to copy: the transfer exits 22
    auto file = google_font_download("Patrick Hand");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "The font download failed.");
    EXPECT_EQ(curl.calls().size(), 2u);
    EXPECT_TRUE(testing::files_in(fonts_dir()).empty());
}

TEST_F(WebFontsWithFakeCurl, DownloadThatIsNoFontIsRefused) {
    const std::string not_fonts[] = {
        std::string("wOF2\x00\x01\x00\x00", 8) + std::string(200, 'x'),                       // WOFF2 container
        "<!DOCTYPE html><html><body>Captive portal: please log in</body></html>",              // error page
        std::string("ttcf\x00\x01\x00\x00", 8) + std::string(64, '\0'),                       // font collection
        std::string("\x00\x01\x00\x00", 4) + "short",                                         // 9 bytes
    };
    curl.serve_css(kCss);
    for (const std::string& bytes : not_fonts) {
        curl.serve_font_bytes(bytes);
        auto file = google_font_download("Patrick Hand");
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), "The font download failed.");
        EXPECT_TRUE(testing::files_in(fonts_dir()).empty());
    }
    // A real font afterwards is taken: the refusals left nothing in its way.
    curl.serve_font_file(testing::kSansFile);
    EXPECT_TRUE(google_font_download("Patrick Hand"));
}

TEST_F(WebFontsWithFakeCurl, MissingCurlIsReported) {
    testing::PathGuard no_curl(fonts_dir().string());
    auto file = google_font_download("Patrick Hand");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "curl isn't available: No such file or directory (os error 2)");
    EXPECT_TRUE(load_google_font_catalogue().empty());
}

TEST_F(WebFontsWithFakeCurl, FamilyIsTrimmedAndPercentEncodedInTheQuery) {
    struct Case {
        std::string family;
        std::string query;
    };
    const Case cases[] = {
        {"  Patrick Hand\t", "Patrick+Hand"},
        {"Open Sans", "Open+Sans"},
        {"A&B=C#D", "A%26B%3DC%23D"},
        {"Fira [Code] {x}", "Fira+%5BCode%5D+%7Bx%7D"},
        {"Noto Sans 日本", "Noto+Sans+%E6%97%A5%E6%9C%AC"},
        {"a+b%20c?d", "a%2Bb%2520c%3Fd"},
        {"Safe-Name_1.0~", "Safe-Name_1.0~"},
    };
    for (const Case& c : cases) {
        FakeCurl fresh;  // no stylesheet: the request fails after being made
        ASSERT_FALSE(google_font_download(c.family));
        ASSERT_EQ(fresh.calls().size(), 1u) << c.family;
        EXPECT_EQ(fresh.calls()[0], css_call(c.query)) << c.family;
    }
}

TEST_F(WebFontsWithFakeCurl, ConcurrentDownloadsOfOneFamilyUseSeparatePartFiles) {
    curl.serve_css(kCss);
    curl.serve_font_file(testing::kSansFile);
    curl.delay_font("0.3");
    std::expected<fs::path, std::string> first, second;
    std::thread a([&] { first = google_font_download("Patrick Hand"); });
    std::thread b([&] { second = google_font_download("Patrick Hand"); });
    a.join();
    b.join();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(slurp(font_file_path("Patrick Hand")), slurp(testing::kSansFile));

    std::vector<std::string> parts;
    for (const Args& call : curl.calls()) {
        auto o = std::find(call.begin(), call.end(), "-o");
        if (o != call.end() && o + 1 != call.end()) parts.push_back(*(o + 1));
    }
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NE(parts[0], parts[1]);
    EXPECT_TRUE(part_files().empty());
}

// ---- fetching a project's fonts ----

TEST_F(WebFontsWithFakeCurl, FetchSkipsBuiltInDownloadedAndInstalledFamilies) {
    spit(font_file_path("Lobster"), "downloaded");
    curl.serve_css(kCss);
    curl.serve_font_file(testing::kSansFile);
    const std::vector<std::string> nothing_to_do = {"Clean", "Typewriter", "Handwriting (pen)", "", "Lobster"};
    fetch_project_fonts(nothing_to_do);
    EXPECT_TRUE(curl.calls().empty());

    const std::vector<std::string> project = {"Clean", "DejaVuSans", "Patrick Hand", "Lobster", "Patrick Hand"};
    fetch_project_fonts(project);
    auto calls = curl.calls();
    ASSERT_EQ(calls.size(), 2u);  // one stylesheet and one file: the second "Patrick Hand" finds its file
    EXPECT_EQ(calls[0], css_call("Patrick+Hand"));
    EXPECT_TRUE(fs::exists(font_file_path("Patrick Hand")));
    EXPECT_FALSE(fs::exists(font_file_path("DejaVuSans")));
}

TEST_F(WebFontsWithFakeCurl, FetchGoesOnAfterAFailedFamily) {
    curl.serve_font_file(testing::kSansFile);
    // No stylesheet: every family is unknown to the service.
    const std::vector<std::string> project = {"Unknown One", "Unknown Two"};
    fetch_project_fonts(project);
    auto calls = curl.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], css_call("Unknown+One"));
    EXPECT_EQ(calls[1], css_call("Unknown+Two"));
    EXPECT_TRUE(testing::files_in(fonts_dir()).empty());
}

// Offline, the first family that cannot be fetched tells that the service is
// out of reach: the others are not tried, each of them only to fail the same
// way. A service that answers (no such family) is asked for each.
TEST_F(WebFontsWithFakeCurl, FetchStopsOnceTheServiceIsOutOfReach) {
    curl.fail_css(6);
    const std::vector<std::string> project = {"Caveat", "Lobster", "Patrick Hand"};
    fetch_project_fonts(project);
    auto calls = curl.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], css_call("Caveat"));
    EXPECT_EQ(foundation::remembered_reach(kFontCssUrl), foundation::Reach::Unreachable);
    EXPECT_TRUE(testing::files_in(fonts_dir()).empty());
}

}  // namespace
}  // namespace ovrane::fonts
