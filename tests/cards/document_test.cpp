// The card document: the theme rule, the page assembled around a template's
// CSS and body, and the runtime and theme injected into a user's own page.
#include "cards/document.hpp"
#include "cards/templates.hpp"
#include "cards/theme.hpp"
#include "model/card_templates.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace ovrane::cards;
using ovrane::model::Card;

namespace {

// The page's fixed texts; what they do is tested in a real browser.
const std::string RUNTIME(CARD_RUNTIME_SCRIPT);
const std::string COUNTER(CARD_COUNTER_SCRIPT);
const std::string STILL(CARD_STILL_CSS);
const std::string BASE(CARD_BASE_CSS);

const std::string DEFAULT_FONTS = "'Inter','Segoe UI',Roboto,'Helvetica Neue',Arial,sans-serif";
const CardTheme DARK{DEFAULT_FONTS, "", {34, 34, 34}};
const std::string DARK_ROOT =
    ":root{--ink:rgb(34,34,34);--muted:rgba(34,34,34,.62);--line:rgba(34,34,34,.18);--panel:rgba(34,34,34,.06);"
    "--w:900px;--font:'Inter','Segoe UI',Roboto,'Helvetica Neue',Arial,sans-serif;--c1:#e4572e;--c2:#2e86ab;"
    "--c3:#f3a712;--c4:#3bb273;--c5:#7768ae;--c6:#d1495b}";

Card card_of(std::string_view key, ovrane::cards::Fields fields, bool animate = true) {
    Card card;
    card.template_key = std::string(key);
    card.fields = std::move(fields);
    card.animate = animate;
    return card;
}

std::string full_document(const std::string& root, const CardHtml& html, std::string_view still = "",
                          std::string_view face = "") {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><script>" + RUNTIME + "</script><style>" +
           std::string(face) + root + "\n" + BASE + html.css + std::string(still) +
           "</style></head><body><div id=\"card\">" + html.body + "</div><script>" + COUNTER +
           "</script></body></html>";
}

std::string injected(const std::string& root, std::string_view still = "", std::string_view face = "") {
    return "<script>" + RUNTIME + "</script><style>" + std::string(face) + root + std::string(still) + "</style>";
}

}  // namespace

TEST(CardDocument, ThemeRule) {
    EXPECT_EQ(card_theme_rule(DARK, 900.0f), DARK_ROOT);
    // The width is rounded (halves away from zero) but not limited to the page's 64 px.
    const auto width_of = [](float width) {
        const std::string rule = card_theme_rule(DARK, width);
        const std::size_t at = rule.find("--w:") + 4;
        return rule.substr(at, rule.find(';', at) - at);
    };
    EXPECT_EQ(width_of(50.0f), "50px");
    EXPECT_EQ(width_of(899.5f), "900px");
    EXPECT_EQ(width_of(900.49f), "900px");
    EXPECT_EQ(width_of(0.5f), "1px");
    EXPECT_EQ(width_of(12345.6f), "12346px");
    EXPECT_EQ(width_of(1e20f), "100000000000000000000px");  // shortest digits, no exponent

    // Light ink takes the second palette; the family list is used unchanged.
    const CardTheme light{"'A b',serif", "@font-face{}", {150, 150, 150}};
    EXPECT_EQ(card_theme_rule(light, 640.0f),
              ":root{--ink:rgb(150,150,150);--muted:rgba(150,150,150,.62);--line:rgba(150,150,150,.18);"
              "--panel:rgba(150,150,150,.06);--w:640px;--font:'A b',serif;--c1:#ff8a5b;--c2:#5bc0eb;--c3:#fde74c;"
              "--c4:#9bc53d;--c5:#c3a6ff;--c6:#ff6b81}");
    EXPECT_NE(card_theme_rule({"x", "", {0, 128, 255}}, 1.0f).find("--ink:rgb(0,128,255);"), std::string::npos);
}

TEST(CardDocument, TemplateCardsAreWrappedWhole) {
    // Every catalogue example but own HTML, animated: no still rule.
    for (const auto& row : ovrane::model::CARD_TEMPLATES) {
        const Card card = *ovrane::model::new_card_from_template(row.key);
        const std::string root = card_theme_rule(DARK, row.width);
        EXPECT_EQ(build_card_document(card, row.width, DARK), full_document(root, card_to_html(card, DARK))) << row.key;
    }
    // Without animation the still rule closes the style, after the card's own CSS.
    const Card still = card_of("stat", {{"value", "3"}}, false);
    const std::string doc = build_card_document(still, 900.0f, DARK);
    EXPECT_EQ(doc, full_document(DARK_ROOT, card_to_html(still, DARK), STILL));
    EXPECT_NE(doc.find("{.label{font-size:36px}.note{font-size:22px}}" + STILL + "</style>"), std::string::npos);

    // The font face comes first in the style.
    const CardTheme with_face{"'F'," + DEFAULT_FONTS, "@font-face{font-family:'F';src:url(data:font/ttf;base64,AA==)}",
                              {34, 34, 34}};
    const Card chart = card_of("chart", {{"data", "a, 1"}});
    EXPECT_EQ(build_card_document(chart, 1100.0f, with_face),
              full_document(card_theme_rule(with_face, 1100.0f), card_to_html(chart, with_face), "",
                            with_face.font_face_css));
}

TEST(CardDocument, OwnDocumentsGetTheRuntimeInjected) {
    struct Case {
        std::string_view name;
        std::string html;
        std::string expected;  // "{}" marks where the injected texts go
    };
    const std::vector<Case> cases = {
        {"blanks, upper-case doctype, upper-case head", " \n\t<!DOCTYPE html><HTML><HeAd><title>t</title></HEAD><body>x",
         " \n\t<!DOCTYPE html><HTML><HeAd>{}<title>t</title></HEAD><body>x"},
        {"html tag with attributes, no head", "<HTML lang=\"en\"><body><p>x</p></body></HTML>",
         "<HTML lang=\"en\"><head>{}</head><body><p>x</p></body></HTML>"},
        {"header is not head", "<!doctype html><html><body><header>h</header><head>late",
         "<!doctype html><html><body><header>h</header><head>{}late"},
        {"doctype without html or head tags", "<!doctype html><p>bare", "{}<!doctype html><p>bare"},
        {"unfinished html tag", "<!doctype html><html lang=en", "{}<!doctype html><html lang=en"},
        {"head searched before html", "<html><body><div>a <head> b</div>", "<html><body><div>a <head>{} b</div>"},
        {"Unicode blank before the tag", "\u00a0<html>", "\u00a0<html><head>{}</head>"},
    };
    for (const Case& c : cases) {
        for (const bool animate : {true, false}) {
            const Card card = card_of("html", {{"html", c.html}, {"css", "p{color:red}"}}, animate);
            std::string expected = c.expected;
            expected.replace(expected.find("{}"), 2, injected(DARK_ROOT, animate ? "" : STILL));
            EXPECT_EQ(build_card_document(card, 900.0f, DARK), expected) << c.name;
        }
    }

    // The face rule travels with the injected theme.
    const CardTheme with_face{"'F',serif", "@font-face{font-family:'F'}", {200, 200, 200}};
    EXPECT_EQ(build_card_document(card_of("html", {{"html", "<html>"}}), 300.0f, with_face),
              "<html><head>" + injected(card_theme_rule(with_face, 300.0f), "", "@font-face{font-family:'F'}") +
                  "</head>");

    // Aliases of own HTML and unknown names are own HTML too.
    for (std::string_view key : {"Custom", "weather"})
        EXPECT_EQ(build_card_document(card_of(key, {{"html", "<html>"}}), 900.0f, DARK),
                  "<html><head>" + injected(DARK_ROOT) + "</head>")
            << key;
}

TEST(CardDocument, FragmentsAndOtherTemplatesAreWrapped) {
    // A fragment of own HTML gets the whole page with the base CSS, its CSS and the counter.
    const Card fragment = card_of("html", {{"html", "<div><html></div>"}, {"css", "div{}"}});
    EXPECT_EQ(build_card_document(fragment, 900.0f, DARK), full_document(DARK_ROOT, {"div{}", "<div><html></div>"}));
    // Only own HTML is ever taken for a whole document.
    const Card chart = card_of("chart", {{"html", "<!doctype html><html><head></head></html>"}});
    EXPECT_EQ(build_card_document(chart, 900.0f, DARK), full_document(DARK_ROOT, card_to_html(chart, DARK)));
}

TEST(CardDocument, FontOfTheCard) {
    // No font name: the default family list and no face rule.
    const Card card = card_of("stat", {{"value", "1"}});
    EXPECT_EQ(build_card_document(card, 900.0f, ovrane::model::Rgb{34, 34, 34}),
              full_document(DARK_ROOT, card_to_html(card, DARK)));
    Card typewriter = card;
    typewriter.font = "Typewriter";
    const std::string doc = build_card_document(typewriter, 900.0f, ovrane::model::Rgb{34, 34, 34});
    EXPECT_NE(doc.find("--font:'Courier Prime','Courier New',monospace;--c1:"), std::string::npos);
    EXPECT_EQ(doc.find("@font-face"), std::string::npos);
}
