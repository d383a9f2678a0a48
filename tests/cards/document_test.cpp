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

// The page's fixed texts, as a card document must carry them.
const std::string RUNTIME = R"JS(window.strov={duration:0,_fns:[],onSeek(f){this._fns.push(f)},__seek(t){document.getAnimations().forEach(a=>{try{a.pause();a.currentTime=t*1000}catch(e){}});this._fns.forEach(f=>{try{f(t)}catch(e){}});return document.body?document.body.offsetHeight:0},__duration(){let d=+this.duration||0;document.getAnimations().forEach(a=>{try{const e=a.effect.getComputedTiming().endTime;if(isFinite(e))d=Math.max(d,e/1000)}catch(e){}});return Math.min(d,30)}};)JS";
const std::string COUNTER = R"JS((function(){const els=[...document.querySelectorAll('[data-count]')];const fmt=(v,el)=>{const dec=+el.dataset.dec||0;let s=Math.abs(v).toFixed(dec);if(el.dataset.sep){const p=s.split('.');p[0]=p[0].replace(/\B(?=(\d{3})+(?!\d))/g,',');s=p.join('.')}return (v<0?'-':'')+(el.dataset.pre||'')+s+(el.dataset.suf||'')};els.forEach(el=>{strov.duration=Math.max(strov.duration,(+el.dataset.at||0)+(+el.dataset.dur||1.2))});strov.onSeek(t=>{els.forEach(el=>{const at=+el.dataset.at||0,dur=+el.dataset.dur||1.2,to=+el.dataset.count;let k=Math.min(1,Math.max(0,(t-at)/dur));k=1-Math.pow(1-k,3);el.textContent=fmt(to*k,el)})})})();)JS";
const std::string STILL = "*,*::before,*::after{animation:none!important;transition:none!important}";
const std::string READY = R"JS((async()=>{try{await document.fonts.ready}catch(e){};await Promise.all([...document.images].map(i=>i.decode?i.decode().catch(()=>0):0));if(!window.strov){window.strov={__seek(){},__duration(){return 0}}};strov.__seek(0);const c=document.getElementById('card');const r=c?c.getBoundingClientRect():null;const h=Math.ceil(Math.max(r?r.bottom:0,document.body?document.body.scrollHeight:0,document.documentElement.scrollHeight));return {h:h,secs:strov.__duration()}})())JS";
const std::string BASE =
    "*{box-sizing:border-box;margin:0;padding:0}\n"
    "html,body{background:transparent}\n"
    "body{color:var(--ink);font-family:var(--font);-webkit-font-smoothing:antialiased;font-variant-numeric:tabular-nums}\n"
    "#card{padding:28px 36px;width:var(--w)}\n"
    "h1{font-size:56px;font-weight:700;line-height:1.1;letter-spacing:-.01em;margin-bottom:30px}\n"
    "strong{color:var(--c1);font-weight:700}\n"
    ".muted{color:var(--muted)}\n"
    "@keyframes rise{from{opacity:0;transform:translateY(26px)}}\n"
    "@keyframes fade{from{opacity:0}}\n"
    "@keyframes pop{0%{opacity:0;transform:scale(.3)}65%{opacity:1;transform:scale(1.1)}}\n"
    "@keyframes growx{from{transform:scaleX(0)}}\n"
    "@keyframes growy{from{transform:scaleY(0)}}\n"
    "@keyframes wipe{from{clip-path:inset(0 100% 0 0)}}\n"
    "@keyframes draw{from{stroke-dashoffset:1}}\n"
    "@keyframes left{from{opacity:0;transform:translateX(-46px)}}\n"
    "@keyframes seg{from{stroke-dasharray:0 100}}\n"
    ".a{animation:var(--anim,rise) var(--dur,.7s) cubic-bezier(.2,.8,.2,1) var(--d,0s) both}\n";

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

TEST(CardDocument, FixedTexts) {
    EXPECT_EQ(CARD_RUNTIME_SCRIPT, RUNTIME);
    EXPECT_EQ(CARD_COUNTER_SCRIPT, COUNTER);
    EXPECT_EQ(CARD_STILL_CSS, STILL);
    EXPECT_EQ(CARD_READY_SCRIPT, READY);
    EXPECT_EQ(CARD_BASE_CSS, BASE);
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
    EXPECT_NE(doc.find(".note{font-size:24px;margin-top:22px}" + STILL + "</style>"), std::string::npos);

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
