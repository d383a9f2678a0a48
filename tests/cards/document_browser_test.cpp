// Card documents in the real headless browser, driven through the card engine
// the way renders drive it: each document is loaded, its readiness signal
// awaited, then it is seeked and captured, or its runtime is asked what it
// shows. The catalogue's example cards must show something.
#include "cards/document.hpp"
#include "cards/theme.hpp"
#include "model/card_templates.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/devtools.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace ovrane::cards;
using ovrane::model::Card;
namespace fs = std::filesystem;
namespace web = ovrane::web;

namespace {

const CardTheme DARK{std::string(DEFAULT_CARD_FONTS), "", {34, 34, 34}};

// Where the captures stay for a person to look at.
fs::path capture_dir() {
    const fs::path dir = fs::path(OVRANE_BINARY_DIR) / "card-captures";
    fs::create_directories(dir);
    return dir;
}

struct Capture {
    int width = 0;
    int height = 0;
    std::size_t marked = 0;  // pixels that differ from the top-left (background) pixel
};

std::optional<Capture> read_capture(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    Capture capture{static_cast<int>(image.width), static_cast<int>(image.height), 0};
    // The page background is transparent: coverage counts as much as colour.
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        int diff = 0;
        for (std::size_t c = 0; c < 4; ++c) diff = std::max(diff, std::abs(pixels[i + c] - pixels[c]));
        if (diff > 24) ++capture.marked;
    }
    return capture;
}

class CardDocumentBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        web::FOUND_BROWSER.reset();
        if (!web::find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
        auto started = web::CardEngine::start();
        ASSERT_TRUE(started) << started.error();
        engine.emplace(std::move(*started));
    }
    void TearDown() override {
        if (engine) web::CardEngine::shutdown(std::move(*engine));
        web::FOUND_BROWSER.reset();
    }

    // Loads the document and captures it at `t` seconds (its end when
    // absent), keeping the picture under `name`.
    std::optional<Capture> capture(const std::string& name, const std::string& document, std::uint32_t width,
                                   std::optional<float> t) {
        auto measured = web::load_card_document(*engine, document, width, 1.0f);
        EXPECT_TRUE(measured) << name << ": " << measured.error();
        if (!measured) return std::nullopt;
        auto png = web::capture_card_page(*engine, t.value_or(measured->secs));
        EXPECT_TRUE(png) << name << ": " << png.error();
        if (!png) return std::nullopt;
        std::ofstream(capture_dir() / (name + ".png"), std::ios::binary) << *png;
        return read_capture(*png);
    }

    // Loads the document and answers what `expression` evaluates to in it.
    std::string ask(const std::string& document, std::uint32_t width, const std::string& expression) {
        auto measured = web::load_card_document(*engine, document, width, 1.0f);
        if (!measured) return "(not loaded: " + measured.error().message + ")";
        auto value = engine->evaluate(expression, false);
        if (!value) return "(failed: " + value.error().message + ")";
        return value->is_string() ? value->get<std::string>() : value->dump();
    }

    std::optional<web::CardEngine> engine;
};

TEST_F(CardDocumentBrowser, ExampleCardsShowSomething) {
    for (const auto& row : ovrane::model::CARD_TEMPLATES) {
        const Card card = *ovrane::model::new_card_from_template(row.key);
        const auto width = static_cast<std::uint32_t>(row.width);
        // At the end of its animations.
        const std::optional<Capture> shown =
            capture(std::string(row.key), build_card_document(card, row.width, DARK), width, std::nullopt);
        ASSERT_TRUE(shown) << row.key;
        EXPECT_EQ(shown->width, static_cast<int>(width)) << row.key;
        EXPECT_GT(shown->marked, 2000u) << row.key;
    }
    // At time 0 every part of the quote is still waiting to enter.
    const Card quote = *ovrane::model::new_card_from_template("quote");
    const std::optional<Capture> at_start = capture("quote-at-0", build_card_document(quote, 1100.0f, DARK), 1100, 0.0f);
    ASSERT_TRUE(at_start);
    EXPECT_GT(at_start->height, 100);
    EXPECT_EQ(at_start->marked, 0u);
}

TEST_F(CardDocumentBrowser, RuntimeCounterAndReadiness) {
    const std::string seek_counter =
        "(()=>{const el=document.querySelector('[data-count]');const r=[];"
        "for(const t of [0,0.1,0.2,1,1.8,9]){r.push(strov.__seek(t)>0?el.textContent:'no height')}"
        "r.push(Math.round(strov.__duration()*1000));return r.join('|')})()";
    Card stat;
    stat.template_key = "stat";
    stat.fields = {{"value", "1,200+"}, {"label", "users"}};
    Card still_stat = stat;
    still_stat.animate = false;

    // The counter shows "0+" until its start at 0.2 s, eases up and holds
    // "1,200+" from 1.8 s on; the stat's longest animation ends at 2.1 s.
    EXPECT_EQ(ask(build_card_document(stat, 900.0f, DARK), 900, seek_counter), "0+|0+|0+|1,050+|1,200+|1,200+|2100");
    // A still card has no animations: only the counter gives it a length.
    EXPECT_EQ(ask(build_card_document(still_stat, 900.0f, DARK), 900, seek_counter),
              "0+|0+|0+|1,050+|1,200+|1,200+|1800");

    // Each count starts from a value that reads right: a multiplier from one
    // ("0x" reads "zero times"), one below one from its own value, and a
    // count that still rounds to zero with no minus sign.
    const std::string seek_start =
        "(()=>{const el=document.querySelector('[data-count]');const r=[];"
        "for(const t of [0,0.21,0.5,9]){strov.__seek(t);r.push(el.textContent)}return r.join('|')})()";
    struct Count {
        const char* value;
        const char* shown;  // at 0, 0.21, 0.5 and 9 s
    };
    for (const Count& c : {Count{"10x", "1x|1x|5x|10x"}, Count{"3 × faster", "1 × faster|1 × faster|2 × faster|3 × faster"},
                           Count{"0.5x", "0.5x|0.5x|0.5x|0.5x"}, Count{"87%", "0%|2%|40%|87%"},
                           Count{"-2.5%", "0.0%|0.0%|-1.2%|-2.5%"}}) {
        Card counted = stat;
        counted.fields["value"] = c.value;
        EXPECT_EQ(ask(build_card_document(counted, 900.0f, DARK), 900, seek_start), c.shown) << c.value;
    }

    // A callback that throws does not keep the next one from running.
    Card callbacks;
    callbacks.template_key = "html";
    callbacks.fields = {{"html", "<p id=\"seen\">none</p><script>strov.onSeek(()=>{throw new Error('bad')});"
                                 "strov.onSeek(t=>{document.getElementById('seen').textContent='seen '+t})</script>"}};
    EXPECT_EQ(ask(build_card_document(callbacks, 600.0f, DARK), 600,
                  "strov.__seek(3);document.getElementById('seen').textContent"),
              "seen 3");

    // A user's own page has the runtime and the theme but not the card's CSS.
    Card own;
    own.template_key = "html";
    own.fields = {{"html", "  <!DOCTYPE html><HTML lang=\"en\"><BODY><p>own page</p></BODY></HTML>"},
                  {"css", "p{color:red}"}};
    EXPECT_EQ(ask(build_card_document(own, 640.0f, DARK), 640,
                  "[typeof strov.__seek,getComputedStyle(document.documentElement).getPropertyValue('--w').trim(),"
                  "getComputedStyle(document.querySelector('p')).color,strov.__duration()].join('|')"),
              "function|640px|rgb(0, 0, 0)|0");

    // The readiness signal reports the card's height and its length.
    auto ready = web::load_card_document(*engine, build_card_document(stat, 900.0f, DARK), 900, 1.0f);
    ASSERT_TRUE(ready) << ready.error();
    EXPECT_GT(ready->h, 200.0);
    EXPECT_LT(ready->h, 1000.0);
    EXPECT_FLOAT_EQ(ready->secs, 2.1f);
}

// The end card's headline words pop in one after another. Seeked through
// their entrance a sixtieth of a second at a time, two neighbouring words that
// both show keep a clear space between their letters, never much less than
// the space they keep once still: no "Followfor more" while "for" pops in.
TEST_F(CardDocumentBrowser, EndCardWordsKeepTheirSpaceAsTheyPopIn) {
    const std::string gaps =
        "(()=>{const ws=[...document.querySelectorAll('.hl .w')];"
        "const box=w=>{const n=w.firstChild,r=document.createRange();r.setStart(n,0);"
        "r.setEnd(n,n.textContent.trimEnd().length);return r.getBoundingClientRect()};"
        "const narrowest=()=>{let m=1e9;for(let i=1;i<ws.length;i++){"
        "if(+getComputedStyle(ws[i]).opacity<.05||+getComputedStyle(ws[i-1]).opacity<.05)continue;"
        "const a=box(ws[i-1]),b=box(ws[i]);if(Math.abs((a.top+a.bottom)-(b.top+b.bottom))>a.height)continue;"
        "m=Math.min(m,b.left-a.right)}return m};"
        "let least=1e9;for(let t=0;t<=2;t+=1/60){strov.__seek(t);least=Math.min(least,narrowest())}"
        "strov.__seek(9);return [least,narrowest()].map(v=>v.toFixed(1)).join('|')})()";
    for (const float width : {1100.0f, 560.0f}) {
        Card card = *ovrane::model::new_card_from_template("end_card");
        card.fields["headline"] = "Follow for more";
        const std::string answer =
            ask(build_card_document(card, width, DARK), static_cast<std::uint32_t>(width), gaps);
        const std::size_t bar = answer.find('|');
        ASSERT_NE(bar, std::string::npos) << answer;
        const double least = std::stod(answer.substr(0, bar));
        const double still = std::stod(answer.substr(bar + 1));
        EXPECT_GT(still, 10.0) << width << ": " << answer;
        EXPECT_GE(least, 0.75 * still) << width << ": the space closes to " << least << " px of " << still;
    }
}

}  // namespace
