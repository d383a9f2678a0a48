// Card documents in a real headless browser: the catalogue's example cards are
// captured with the browser's own screenshot option and must show something;
// the page runtime, the counting script and the readiness script are run and
// their answers read back from the page's DOM.
#include "cards/document.hpp"
#include "cards/theme.hpp"
#include "model/card_templates.hpp"
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ovrane::cards;
using ovrane::model::Card;
namespace fs = std::filesystem;
namespace platform = ovrane::platform;

namespace {

const CardTheme DARK{std::string(DEFAULT_CARD_FONTS), "", {34, 34, 34}};

std::optional<std::string> headless_browser() {
    if (::access("/usr/bin/chromium-headless-shell", X_OK) == 0) return "/usr/bin/chromium-headless-shell";
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const std::size_t end = std::min(dirs.find(':'), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(0, end)) / "chromium";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        dirs.remove_prefix(std::min(end + 1, dirs.size()));
    }
    return std::nullopt;
}

// Where the documents and captures stay for a person to look at.
fs::path capture_dir() {
    const fs::path dir = fs::path(OVRANE_BINARY_DIR) / "card-captures";
    fs::create_directories(dir);
    return dir;
}

struct Page {
    std::string name;
    std::string document;  // the card document with a test script after it
    int width = 1000;
    int height = 800;
};

// Runs the browser on one page saved under `name`.html, with `mode` being
// "--screenshot=<file>" or "--dump-dom".
platform::Output open_page(const std::string& browser, const Page& page, const std::string& mode) {
    const fs::path html = capture_dir() / (page.name + ".html");
    std::ofstream(html, std::ios::binary) << page.document;
    // A fresh profile in the test's private home folder.
    const char* home = std::getenv("HOME");
    const fs::path profile = (home ? fs::path(home) : fs::temp_directory_path()) / ("card-profile-" + page.name);
    platform::Command command{.program = browser};
    if (::geteuid() == 0) command.args.push_back("--no-sandbox");
    for (const char* arg : {"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                            "--disable-component-update", "--disable-sync", "--hide-scrollbars"})
        command.args.push_back(arg);
    command.args.push_back("--user-data-dir=" + profile.string());
    command.args.push_back("--window-size=" + std::to_string(page.width) + "," + std::to_string(page.height));
    // Lets the page settle before it is read: pending promises (the readiness
    // script) before the DOM is written, layout and the seek before a capture,
    // however busy the machine is.
    command.args.push_back(mode == "--dump-dom" ? "--virtual-time-budget=3000" : "--virtual-time-budget=1000");
    command.args.push_back(mode);
    command.args.push_back("file://" + html.string());
    auto out = platform::run(command, {.timeout = std::chrono::seconds(60)});
    if (!out) return platform::Output{platform::Exited{-1}, "", out.error()};
    return *out;
}

// Each page in a browser process of its own, all at the same time.
std::vector<platform::Output> open_pages(const std::string& browser, const std::vector<Page>& pages,
                                         bool screenshot) {
    std::vector<std::future<platform::Output>> running;
    for (const Page& page : pages) {
        const std::string mode =
            screenshot ? "--screenshot=" + (capture_dir() / (page.name + ".png")).string() : "--dump-dom";
        running.push_back(std::async(std::launch::async, [&browser, &page, mode] { return open_page(browser, page, mode); }));
    }
    std::vector<platform::Output> outputs;
    for (auto& r : running) outputs.push_back(r.get());
    return outputs;
}

struct Capture {
    int width = 0;
    int height = 0;
    std::size_t marked = 0;  // pixels that differ from the top-left (background) pixel
};

std::optional<Capture> read_capture(const fs::path& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    Capture capture{static_cast<int>(image.width), static_cast<int>(image.height), 0};
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        int diff = 0;
        for (std::size_t c = 0; c < 3; ++c) diff = std::max(diff, std::abs(pixels[i + c] - pixels[c]));
        if (diff > 24) ++capture.marked;
    }
    return capture;
}

// A script run after the document has been parsed.
std::string after(std::string document, std::string_view script) {
    return document + "<script>" + std::string(script) + "</script>";
}

// What a probe script wrote into the element with the id "probe".
std::string probe_of(const std::string& dom) {
    const std::string open = "<output id=\"probe\">";
    const std::size_t at = dom.find(open);
    if (at == std::string::npos) return "(no probe in the page)";
    return dom.substr(at + open.size(), dom.find("</output>", at) - at - open.size());
}

// Seeks to the end of the card's animations once the document is parsed and
// again when it has loaded: on a busy machine the styles that create the
// animations may only be in place by then.
constexpr std::string_view SEEK_TO_END =
    "strov.__seek(strov.__duration());addEventListener('load',()=>strov.__seek(strov.__duration()))";

constexpr std::string_view WRITE_PROBE =
    "function probe(text){const o=document.createElement('output');o.id='probe';o.textContent=text;"
    "document.body.appendChild(o)}";

}  // namespace

TEST(CardDocumentBrowser, ExampleCardsShowSomething) {
    const std::optional<std::string> browser = headless_browser();
    if (!browser) GTEST_SKIP() << "no headless browser installed";

    std::vector<Page> pages;
    for (const auto& row : ovrane::model::CARD_TEMPLATES) {
        // The own-HTML example is captured through the card engine by the live
        // card tests; under a full parallel run the browser's --screenshot
        // sometimes saves this short page before it has painted.
        if (row.key == std::string_view("html")) continue;
        const Card card = *ovrane::model::new_card_from_template(row.key);
        const int width = static_cast<int>(row.width);
        // Seeked to the end of its animations through the page runtime.
        pages.push_back({std::string(row.key), after(build_card_document(card, row.width, DARK),
                                                     SEEK_TO_END),
                         width, 700});
    }
    // At time 0 every part of the quote is still waiting to enter.
    const Card quote = *ovrane::model::new_card_from_template("quote");
    pages.push_back({"quote-at-0", after(build_card_document(quote, 1100.0f, DARK), "strov.__seek(0)"), 1100, 700});

    const std::vector<platform::Output> outputs = open_pages(*browser, pages, true);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        EXPECT_TRUE(outputs[i].success()) << page.name << ": " << outputs[i].err;
        std::optional<Capture> capture = read_capture(capture_dir() / (page.name + ".png"));
        ASSERT_TRUE(capture) << page.name;
        EXPECT_EQ(capture->width, page.width) << page.name;
        if (page.name == "quote-at-0") {
            EXPECT_EQ(capture->marked, 0u) << page.name;
            continue;
        }
        if (capture->marked == 0) {
            // A browser started among a dozen others now and then saves its
            // picture before the first paint; the page alone must show.
            const platform::Output again = open_pages(*browser, {page}, true).front();
            EXPECT_TRUE(again.success()) << page.name << ": " << again.err;
            capture = read_capture(capture_dir() / (page.name + ".png"));
            ASSERT_TRUE(capture) << page.name;
        }
        EXPECT_GT(capture->marked, 2000u) << page.name;
    }
}

TEST(CardDocumentBrowser, RuntimeCounterAndReadiness) {
    const std::optional<std::string> browser = headless_browser();
    if (!browser) GTEST_SKIP() << "no headless browser installed";

    const std::string seek_counter =
        std::string(WRITE_PROBE) +
        "const el=document.querySelector('[data-count]');const r=[];"
        "for(const t of [0,0.1,0.2,1,1.8,9]){r.push(strov.__seek(t)>0?el.textContent:'no height')}"
        "r.push(Math.round(strov.__duration()*1000));probe(r.join('|'))";
    Card stat;
    stat.template_key = "stat";
    stat.fields = {{"value", "1,200+"}, {"label", "users"}};
    Card still_stat = stat;
    still_stat.animate = false;

    Card callbacks;
    callbacks.template_key = "html";
    callbacks.fields = {{"html", "<p id=\"seen\">none</p><script>strov.onSeek(()=>{throw new Error('bad')});"
                                 "strov.onSeek(t=>{document.getElementById('seen').textContent='seen '+t})</script>"}};
    Card own;
    own.template_key = "html";
    own.fields = {{"html", "  <!DOCTYPE html><HTML lang=\"en\"><BODY><p>own page</p></BODY></HTML>"},
                  {"css", "p{color:red}"}};

    const std::vector<Page> pages = {
        {"runtime-counter", after(build_card_document(stat, 900.0f, DARK), seek_counter), 900},
        {"runtime-still-counter", after(build_card_document(still_stat, 900.0f, DARK), seek_counter), 900},
        {"runtime-callbacks", after(build_card_document(callbacks, 600.0f, DARK),
                                    std::string(WRITE_PROBE) +
                                        "strov.__seek(3);probe(document.getElementById('seen').textContent)"),
         600},
        {"runtime-own-page",
         after(build_card_document(own, 640.0f, DARK),
               std::string(WRITE_PROBE) +
                   "probe([typeof strov.__seek,getComputedStyle(document.documentElement).getPropertyValue('--w')"
                   ".trim(),getComputedStyle(document.querySelector('p')).color,strov.__duration()].join('|'))"),
         640},
        {"runtime-ready", after(build_card_document(stat, 900.0f, DARK),
                                std::string(WRITE_PROBE) + std::string(CARD_READY_SCRIPT) +
                                    ".then(r=>probe((r.h>200&&r.h<1000)+'|'+Math.round(r.secs*1000)))"),
         900},
    };
    const std::vector<platform::Output> outputs = open_pages(*browser, pages, false);
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(outputs[i].success()) << pages[i].name << outputs[i].err;

    // The counter shows "0+" until its start at 0.2 s, eases up and holds
    // "1,200+" from 1.8 s on; the stat's longest animation ends at 2.1 s.
    EXPECT_EQ(probe_of(outputs[0].out), "0+|0+|0+|1,050+|1,200+|1,200+|2100");
    // A still card has no animations: only the counter gives it a length.
    EXPECT_EQ(probe_of(outputs[1].out), "0+|0+|0+|1,050+|1,200+|1,200+|1800");
    // A callback that throws does not keep the next one from running.
    EXPECT_EQ(probe_of(outputs[2].out), "seen 3");
    // A user's own page has the runtime and the theme but not the card's CSS.
    EXPECT_EQ(probe_of(outputs[3].out), "function|640px|rgb(0, 0, 0)|0");
    EXPECT_EQ(probe_of(outputs[4].out), "true|2100");
}
