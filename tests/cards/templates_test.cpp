// Card templates turned into (css, body): the catalogue's example cards as
// goldens, the thresholds and splits of each template, and the dispatch.
#include "cards/templates.hpp"
#include "cards/theme.hpp"
#include "model/card_templates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace ovrane::cards;
using ovrane::model::Card;

namespace {

// Each template's CSS, as the card should carry it.
const std::string STAT_CSS =
    "#card{text-align:center}.big{font-size:min(210px,max(96px,calc((var(--w) - 80px) / var(--em))),calc((var(--w) - 80px) / var(--ew)));font-weight:800;line-height:1;color:var(--c1);letter-spacing:-.03em}.sw{display:block;margin:6px auto 22px;width:60%;height:34px;overflow:visible}.sw path{fill:none;stroke:var(--c1);stroke-width:7;stroke-linecap:round;stroke-dasharray:1;opacity:.7}.label{font-size:44px;font-weight:600;line-height:1.25;max-width:92%;margin:0 auto}.note{font-size:24px;margin-top:22px}@media (max-width:860px){.label{font-size:36px}.note{font-size:22px}}";
const std::string TABLE_CSS =
    "table{width:100%;border-collapse:collapse;font-size:30px}th{text-align:left;font-weight:700;padding:14px 18px;border-bottom:4px solid var(--c1)}td{padding:14px 18px;border-bottom:2px solid var(--line)}th,td{overflow-wrap:anywhere}tbody tr:nth-child(odd) td{background:var(--panel)}.num{text-align:right}td.num{white-space:nowrap}td:first-child{font-weight:600}@media (max-width:860px){table{font-size:24px}th,td{padding:10px 12px}}@media (max-width:640px){thead{display:none}table,tbody,tr,td{display:block}tbody{border-top:4px solid var(--c1)}tr{padding:12px 14px;border-bottom:2px solid var(--line)}tbody tr:nth-child(odd){background:var(--panel)}tbody td,tbody tr:nth-child(odd) td{padding:3px 0;border:0;background:none}td.num{text-align:left;white-space:normal}td:first-child{font-size:26px;margin-bottom:4px}td[data-label]::before{content:attr(data-label) ': ';font-weight:600;color:var(--muted)}}";
const std::string COMPARE_CSS =
    ".cmp{display:grid;grid-template-columns:minmax(0,1fr) auto minmax(0,1fr);gap:28px;align-items:stretch}.side{background:var(--panel);border-radius:22px;padding:30px 34px;border-top:10px solid var(--c)}.side h2{font-size:44px;margin-bottom:18px;color:var(--c)}.pt{font-size:30px;line-height:1.3;margin:14px 0;padding-left:44px;position:relative}.pt::before{content:'';position:absolute;left:0;top:.2em;width:26px;height:26px;border-radius:50%;background:var(--c);opacity:.85}.vs{align-self:center;width:96px;height:96px;border-radius:50%;background:var(--ink);color:var(--bgc,#fff);display:flex;align-items:center;justify-content:center;font-size:34px;font-weight:800}@media (max-width:860px){.cmp{grid-template-columns:minmax(0,1fr);gap:0}.vs{justify-self:center;width:64px;height:64px;font-size:26px;margin:-22px 0;position:relative;z-index:1}.side{padding:26px 30px}.side h2{font-size:38px}.pt{font-size:28px}}";
const std::string TIMELINE_CSS =
    ".tl{position:relative;display:grid;grid-auto-flow:column;grid-auto-columns:1fr;padding-top:10px}.axis{position:absolute;left:0;right:0;top:92px;height:6px;border-radius:3px;background:var(--ink);opacity:.8;transform-origin:left}.ev{display:flex;flex-direction:column;align-items:center;text-align:center;padding:0 12px}.yr{font-size:40px;font-weight:800;color:var(--c1);height:66px}.dot{width:34px;height:34px;border-radius:50%;background:var(--c1);border:6px solid var(--bg,#fff);box-shadow:0 0 0 4px var(--c1);margin-bottom:22px}.tx{font-size:27px;font-weight:600;line-height:1.25}@media (max-width:860px){.tl{grid-auto-flow:row;padding-top:0}.axis{left:143px;right:auto;top:12px;bottom:12px;width:6px;height:auto;transform-origin:top;--anim:growy!important}.ev{display:grid;grid-template-columns:110px 34px minmax(0,1fr);column-gap:20px;align-items:center;text-align:left;padding:14px 0}.yr{height:auto;font-size:30px;text-align:right}.dot{margin:0}.tx{font-size:26px}}"
    "@media (max-width:640px){.axis{left:103px}.ev{grid-template-columns:76px 34px minmax(0,1fr);column-gap:14px}"
    ".yr{font-size:26px}}";
const std::string CHECKLIST_CSS =
    ".it{display:flex;align-items:center;gap:26px;font-size:36px;font-weight:600;margin:20px 0}.box{width:58px;height:58px;flex:none;border-radius:14px;border:5px solid var(--ink);display:flex;align-items:center;justify-content:center}.box.on{background:var(--c4);border-color:var(--c4)}.box svg{width:40px;height:40px;overflow:visible}.box path{fill:none;stroke:#fff;stroke-width:9;stroke-linecap:round;stroke-linejoin:round;stroke-dasharray:1}.open{opacity:.6}.it span{min-width:0}@media (max-width:860px){.it{font-size:30px;gap:20px;margin:16px 0}.box{width:50px;height:50px;border-radius:12px}.box svg{width:34px;height:34px}}";
const std::string QUOTE_CSS =
    ".q{position:relative;padding:30px 0 0 120px;margin-top:22px}.mark{position:absolute;left:0;top:-30px;font-size:240px;line-height:1;color:var(--c1);font-family:Georgia,serif;transform-origin:30% 60%}.qt{font-size:52px;font-weight:600;line-height:1.3}.w{display:inline-block;white-space:break-spaces}.by{margin-top:34px;font-size:32px;font-weight:700}.by span{font-weight:400;color:var(--muted)}@media (max-width:860px){.q{padding:24px 0 0 84px}.mark{font-size:170px;top:-20px}.qt{font-size:40px}.by{font-size:28px;margin-top:26px}}"
    "@media (max-width:640px){.q{padding:76px 0 0}.mark{font-size:150px;top:-22px}.qt{font-size:36px}"
    ".w{max-width:100%;overflow-wrap:anywhere}}";
const std::string LOWER_THIRD_CSS =
    "#card{padding:20px}.lt{display:flex;align-items:stretch}.acc{width:16px;background:var(--c1);border-radius:6px 0 0 6px;transform-origin:bottom}.box{background:{background};color:{colour};padding:24px 44px 26px 32px;border-radius:0 18px 18px 0;min-width:0}.nm{font-size:52px;font-weight:800;line-height:1.1}.rl{font-size:30px;margin-top:8px;opacity:.75}@media (max-width:860px){.box{padding:20px 30px 22px 24px}.nm{font-size:42px}.rl{font-size:26px}}";
const std::string END_CARD_CSS =
    "#card{text-align:center;padding:40px}.hl{font-size:96px;font-weight:800;line-height:1.05;letter-spacing:-.02em}.w{display:inline-block}@keyframes popword{0%{opacity:0;transform:scale(.3)}65%{opacity:1}}.sl{font-size:40px;margin-top:26px;color:var(--muted)}.cta{display:inline-block;margin-top:44px;background:var(--c1);color:#fff;font-size:38px;font-weight:700;padding:22px 58px;border-radius:999px;box-shadow:0 14px 34px rgba(0,0,0,.18)}@media (max-width:860px){.hl{font-size:64px}.sl{font-size:32px}.cta{font-size:32px;padding:18px 40px;margin-top:34px}}";
const std::string EQUATION_CSS =
    "#card{text-align:center}math{font-size:84px;color:var(--ink)}.eq{display:inline-block}.cap{font-size:32px;margin-top:30px;color:var(--muted);line-height:1.3}@media (max-width:860px){.cap{font-size:28px}}";
const std::string STEPS_ROW_CSS =
    ".hs{display:flex;align-items:flex-start;position:relative}.hline{position:absolute;left:12%;right:12%;top:44px;height:6px;background:var(--line);transform-origin:left}.st{flex:1;display:flex;flex-direction:column;align-items:center;text-align:center;padding:0 14px;position:relative}.n{width:92px;height:92px;border-radius:50%;background:var(--c1);color:#fff;font-size:42px;font-weight:800;display:flex;align-items:center;justify-content:center;margin-bottom:22px}.t{font-size:30px;font-weight:600;line-height:1.25;min-width:0}@media (max-width:860px){.hs{flex-direction:column;align-items:stretch;padding-left:4px}.hline{left:39px;right:auto;top:40px;bottom:40px;width:5px;height:auto;transform-origin:top;--anim:growy!important}.st{flex-direction:row;align-items:center;gap:28px;text-align:left;padding:0;margin:18px 0}.n{width:76px;height:76px;flex:none;font-size:36px;margin-bottom:0}.t{font-size:28px}}";
const std::string STEPS_STACK_CSS =
    ".vs{position:relative;padding-left:4px}.vline{position:absolute;left:39px;top:40px;bottom:40px;width:5px;background:var(--line);transform-origin:top}.st{display:flex;align-items:center;gap:28px;margin:18px 0;position:relative}.n{width:76px;height:76px;flex:none;border-radius:50%;background:var(--c1);color:#fff;font-size:36px;font-weight:800;display:flex;align-items:center;justify-content:center}.t{font-size:32px;font-weight:600;line-height:1.25;min-width:0}@media (max-width:860px){.t{font-size:28px}}";


// The equation's fit to the card's width, run on every seek.
const std::string EQUATION_FIT =
    "<script>strov.onSeek(()=>{const m=document.querySelector('.eq math'),c=document.getElementById('card');"
    "if(!m||!m.firstElementChild||!c)return;m.style.fontSize='';const s=getComputedStyle(c),room=c.clientWidth-"
    "parseFloat(s.paddingLeft)-parseFloat(s.paddingRight),w=m.firstElementChild.getBoundingClientRect().width;"
    "if(w>room)m.style.fontSize=Math.max(12,parseFloat(getComputedStyle(m).fontSize)*room/w*.98)+'px'})</script>";

const CardTheme DARK_THEME{std::string(DEFAULT_CARD_FONTS), "", {34, 34, 34}};

Card example(std::string_view key) {
    std::optional<Card> card = ovrane::model::new_card_from_template(key);
    EXPECT_TRUE(card) << key;
    return card.value_or(Card{});
}

Card card_of(std::string_view key, Fields fields) {
    Card card;
    card.template_key = std::string(key);
    card.fields = std::move(fields);
    return card;
}

std::string body_of(std::string_view key, Fields fields) { return card_to_html(card_of(key, std::move(fields)), DARK_THEME).body; }
std::string css_of(std::string_view key, Fields fields) { return card_to_html(card_of(key, std::move(fields)), DARK_THEME).css; }

std::string lower_third_css(std::string_view background, std::string_view colour) {
    std::string css = LOWER_THIRD_CSS;
    css.replace(css.find("{background}"), 12, background);
    css.replace(css.find("{colour}"), 8, colour);
    return css;
}

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(CardTemplates, CatalogueExamples) {
    struct Golden {
        std::string_view key;
        std::string css;
        std::string body;
    };
    const std::vector<Golden> goldens = {
        {"stat", STAT_CSS,
         "<div class=\"big a\" style=\"--anim:pop;--dur:.8s;--em:2.44;--ew:2.44\"><span data-count=\"87\" data-dec=\"0\" "
         "data-pre=\"\" "
         "data-suf=\"%\" data-at=\"0.20\" data-dur=\"1.60\">87%</span></div><svg class=\"sw\" viewBox=\"0 0 600 34\" "
         "preserveAspectRatio=\"none\"><path class=\"a\" pathLength=\"1\" style=\"--anim:draw;--dur:.9s;--d:1.20s\" "
         "d=\"M6,24 C150,6 420,4 594,20\"/></svg><div class=\"label a\" style=\"--d:1.40s\">of a leaf&#39;s light is "
         "caught by chlorophyll</div>"},
        {"table", TABLE_CSS,
         "<h1 class=\"a\">Plants and animals</h1><table><thead><tr class=\"a\" style=\"--anim:fade\"><th>Feature</th>"
         "<th>Plants</th><th>Animals</th></tr></thead><tbody>"
         "<tr class=\"a\" style=\"--anim:left;--d:0.35s\"><td>Make their own food</td><td data-label=\"Plants\">Yes"
         "</td><td data-label=\"Animals\">No</td></tr>"
         "<tr class=\"a\" style=\"--anim:left;--d:0.57s\"><td>Move around</td><td data-label=\"Plants\">Rarely</td>"
         "<td data-label=\"Animals\">Yes</td></tr>"
         "<tr class=\"a\" style=\"--anim:left;--d:0.79s\"><td>Cells have walls</td><td data-label=\"Plants\">Yes</td>"
         "<td data-label=\"Animals\">No</td></tr>"
         "</tbody></table>"},
        {"compare", COMPARE_CSS,
         "<div class=\"cmp\"><div class=\"side a\" style=\"--c:var(--c2);--anim:left;--d:0.00s\"><h2>Before</h2>"
         "<div class=\"pt a\" style=\"--d:0.40s\">Hours of manual edits</div>"
         "<div class=\"pt a\" style=\"--d:0.65s\">A different look every time</div>"
         "<div class=\"pt a\" style=\"--d:0.90s\">One video a week</div></div>"
         "<div class=\"vs a\" style=\"--anim:pop;--d:0.50s\">vs</div>"
         "<div class=\"side a\" style=\"--c:var(--c1);--anim:rise;--d:0.90s\"><h2>After</h2>"
         "<div class=\"pt a\" style=\"--d:1.30s\">One click</div>"
         "<div class=\"pt a\" style=\"--d:1.55s\">On brand every time</div>"
         "<div class=\"pt a\" style=\"--d:1.80s\">A video a day</div></div></div>"},
        {"steps", STEPS_ROW_CSS,
         "<h1 class=\"a\">How photosynthesis works</h1><div class=\"hs\"><div class=\"hline a\" "
         "style=\"--anim:growx;--dur:3.20s;--d:0.30s\"></div>"
         "<div class=\"st\"><div class=\"n a\" style=\"--anim:pop;--d:0.30s\">1</div><div class=\"t a\" "
         "style=\"--d:0.45s\">Roots take in water</div></div>"
         "<div class=\"st\"><div class=\"n a\" style=\"--anim:pop;--d:1.10s\">2</div><div class=\"t a\" "
         "style=\"--d:1.25s\">Leaves catch sunlight</div></div>"
         "<div class=\"st\"><div class=\"n a\" style=\"--anim:pop;--d:1.90s\">3</div><div class=\"t a\" "
         "style=\"--d:2.05s\">CO\u2082 enters the leaf</div></div>"
         "<div class=\"st\"><div class=\"n a\" style=\"--anim:pop;--d:2.70s\">4</div><div class=\"t a\" "
         "style=\"--d:2.85s\">Sugar and oxygen are made</div></div></div>"},
        {"timeline", TIMELINE_CSS,
         "<h1 class=\"a\">A short history of flight</h1><div class=\"tl\"><div class=\"axis a\" "
         "style=\"--anim:growx;--dur:2.00s;--d:0.30s\"></div>"
         "<div class=\"ev\"><div class=\"yr a\" style=\"--d:0.65s\">1903</div><div class=\"dot a\" "
         "style=\"--anim:pop;--d:0.55s\"></div><div class=\"tx a\" style=\"--d:0.75s\">First powered flight</div></div>"
         "<div class=\"ev\"><div class=\"yr a\" style=\"--d:1.15s\">1927</div><div class=\"dot a\" "
         "style=\"--anim:pop;--d:1.05s\"></div><div class=\"tx a\" style=\"--d:1.25s\">Solo across the Atlantic</div>"
         "</div>"
         "<div class=\"ev\"><div class=\"yr a\" style=\"--d:1.65s\">1969</div><div class=\"dot a\" "
         "style=\"--anim:pop;--d:1.55s\"></div><div class=\"tx a\" style=\"--d:1.75s\">Moon landing</div></div>"
         "<div class=\"ev\"><div class=\"yr a\" style=\"--d:2.15s\">2021</div><div class=\"dot a\" "
         "style=\"--anim:pop;--d:2.05s\"></div><div class=\"tx a\" style=\"--d:2.25s\">First flight on Mars</div></div>"
         "</div>"},
        {"checklist", CHECKLIST_CSS,
         "<h1 class=\"a\">Before you hit record</h1>"
         "<div class=\"it a\" style=\"--anim:left;--d:0.30s\"><div class=\"box on a\" style=\"--anim:pop;--d:0.50s\">"
         "<svg viewBox=\"0 0 40 40\"><path class=\"a\" pathLength=\"1\" style=\"--anim:draw;--dur:.4s;--d:0.70s\" "
         "d=\"M7,21 L16,30 L33,10\"/></svg></div><span>Write the script</span></div>"
         "<div class=\"it a\" style=\"--anim:left;--d:0.85s\"><div class=\"box on a\" style=\"--anim:pop;--d:1.05s\">"
         "<svg viewBox=\"0 0 40 40\"><path class=\"a\" pathLength=\"1\" style=\"--anim:draw;--dur:.4s;--d:1.25s\" "
         "d=\"M7,21 L16,30 L33,10\"/></svg></div><span>One idea per scene</span></div>"
         "<div class=\"it a\" style=\"--anim:left;--d:1.40s\"><div class=\"box on a\" style=\"--anim:pop;--d:1.60s\">"
         "<svg viewBox=\"0 0 40 40\"><path class=\"a\" pathLength=\"1\" style=\"--anim:draw;--dur:.4s;--d:1.80s\" "
         "d=\"M7,21 L16,30 L33,10\"/></svg></div><span>Record the voice-over</span></div>"
         "<div class=\"it a open\" style=\"--anim:left;--d:1.95s\"><div class=\"box\"></div>"
         "<span>Export and share</span></div>"},
        {"quote", QUOTE_CSS,
         "<div class=\"q\"><div class=\"mark a\" style=\"--anim:pop\">\u201c</div><div class=\"qt\">"
         "<span class=\"w a\" style=\"--dur:.5s;--d:0.40s\">The </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:0.62s\">best </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:0.84s\">way </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:1.06s\">to </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:1.28s\">predict </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:1.50s\">the </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:1.72s\">future </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:1.94s\">is </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:2.16s\">to </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:2.38s\"><strong>invent</strong> </span>"
         "<span class=\"w a\" style=\"--dur:.5s;--d:2.60s\"><strong>it</strong>. </span></div>"
         "<div class=\"by a\" style=\"--anim:left;--d:3.02s\">\u2014 Mara Lindqvist<span>, Computer scientist</span>"
         "</div></div>"},
        {"lower_third", lower_third_css("rgba(22,24,32,.94)", "#ffffff"),
         "<div class=\"lt\"><div class=\"acc a\" style=\"--anim:growy;--dur:.45s\"></div><div class=\"box a\" "
         "style=\"--anim:wipe;--dur:.7s;--d:0.30s\"><div class=\"nm a\" style=\"--anim:left;--d:0.60s\">Dr. Elena Marsh"
         "</div><div class=\"rl a\" style=\"--anim:fade;--d:0.95s\">Plant biologist</div></div></div>"},
        {"end_card", END_CARD_CSS,
         "<div class=\"hl\"><span class=\"w a\" style=\"--anim:popword;--dur:.6s;--d:0.20s\">Thanks</span> "
         "<span class=\"w a\" style=\"--anim:popword;--dur:.6s;--d:0.36s\">for</span> "
         "<span class=\"w a\" style=\"--anim:popword;--dur:.6s;--d:0.52s\">watching</span></div>"
         "<div class=\"sl a\" style=\"--d:0.98s\">Next: how roots find water</div>"
         "<div class=\"cta a\" style=\"--anim:pop;--dur:.7s;--d:1.48s\">Subscribe</div>"},
        {"equation", EQUATION_CSS,
         "<div class=\"eq a\" style=\"--anim:wipe;--dur:1.6s;animation-timing-function:ease-in-out\">"
         "<math display=\"block\"><mrow><mi>E</mi><mo>=</mo><mi>m</mi><msup><mi>c</mi><mrow><mn>2</mn></mrow></msup>"
         "</mrow></math></div>" + EQUATION_FIT + "<div class=\"cap a\" style=\"--d:1.50s\">Energy equals mass times the speed of light "
         "squared</div>"},
        {"html", "h1 { font-size: 72px; color: var(--c1); }\np { font-size: 34px; margin-top: 16px; }",
         "<h1 class=\"a\">Hello from HTML</h1>\n<p class=\"a\" style=\"--d:.4s\">Style it with CSS. Animate it with "
         "CSS animations.</p>"},
        {"chart", ".pie{display:flex;align-items:center;gap:56px}.pie svg{width:380px;height:380px;flex:none;transform:rotate(-90deg)}"
         ".legend{flex:1;min-width:0}.li{display:flex;align-items:center;gap:16px;font-size:30px;margin:14px 0}"
         ".li span+span{min-width:0}.dot{width:24px;height:24px;border-radius:6px;flex:none}.li b{margin-left:auto;"
         "font-weight:700}.mid{font-size:64px;font-weight:800}.li b{min-width:2.44em;text-align:right}"
         "@media (max-width:860px){.pie{flex-direction:column;"
         "align-items:stretch;gap:24px}.pie>div:first-child{align-self:center}.li{font-size:28px;margin:12px 0}}"
         "@media (max-width:860px){.li{font-size:clamp(28px,calc((var(--w) - 400px) * 0.1375 + 28px),50px);"
         "margin:10px 0}"
         ".dot{width:30px;height:30px}}",
         "<h1 class=\"a\">Where a leaf&#39;s energy goes</h1><div class=\"pie\"><div style=\"position:relative\">"
         "<svg viewBox=\"0 0 380 380\">"
         "<circle class=\"a\" pathLength=\"100\" cx=\"190\" cy=\"190\" r=\"150\" fill=\"none\" stroke=\"#e4572e\" "
         "stroke-width=\"56\" stroke-dasharray=\"44.60 100\" stroke-dashoffset=\"-0.00\" "
         "style=\"--anim:seg;--dur:.9s;--d:0.30s\"/>"
         "<circle class=\"a\" pathLength=\"100\" cx=\"190\" cy=\"190\" r=\"150\" fill=\"none\" stroke=\"#2e86ab\" "
         "stroke-width=\"56\" stroke-dasharray=\"29.60 100\" stroke-dashoffset=\"-45.00\" "
         "style=\"--anim:seg;--dur:.9s;--d:0.65s\"/>"
         "<circle class=\"a\" pathLength=\"100\" cx=\"190\" cy=\"190\" r=\"150\" fill=\"none\" stroke=\"#f3a712\" "
         "stroke-width=\"56\" stroke-dasharray=\"14.60 100\" stroke-dashoffset=\"-75.00\" "
         "style=\"--anim:seg;--dur:.9s;--d:1.00s\"/>"
         "<circle class=\"a\" pathLength=\"100\" cx=\"190\" cy=\"190\" r=\"150\" fill=\"none\" stroke=\"#3bb273\" "
         "stroke-width=\"56\" stroke-dasharray=\"9.60 100\" stroke-dashoffset=\"-90.00\" "
         "style=\"--anim:seg;--dur:.9s;--d:1.35s\"/></svg>"
         "<div class=\"mid a\" style=\"position:absolute;inset:0;display:flex;align-items:center;"
         "justify-content:center;--anim:pop;--d:0.50s\"><span data-count=\"45\" data-dec=\"0\" data-pre=\"\" "
         "data-suf=\"%\" data-at=\"0.50\" data-dur=\"1.20\">45%</span></div></div><div class=\"legend\">"
         "<div class=\"li a\" style=\"--anim:left;--d:0.30s\"><span class=\"dot\" style=\"background:#e4572e\"></span>"
         "<span>Growth</span><b><span data-count=\"45\" data-dec=\"0\" data-pre=\"\" data-suf=\"%\" data-at=\"0.30\" "
         "data-dur=\"0.90\">45%</span></b></div>"
         "<div class=\"li a\" style=\"--anim:left;--d:0.65s\"><span class=\"dot\" style=\"background:#2e86ab\"></span>"
         "<span>Respiration</span><b><span data-count=\"30\" data-dec=\"0\" data-pre=\"\" data-suf=\"%\" data-at=\"0.65\" "
         "data-dur=\"0.90\">30%</span></b></div>"
         "<div class=\"li a\" style=\"--anim:left;--d:1.00s\"><span class=\"dot\" style=\"background:#f3a712\"></span>"
         "<span>Repair</span><b><span data-count=\"15\" data-dec=\"0\" data-pre=\"\" data-suf=\"%\" data-at=\"1.00\" "
         "data-dur=\"0.90\">15%</span></b></div>"
         "<div class=\"li a\" style=\"--anim:left;--d:1.35s\"><span class=\"dot\" style=\"background:#3bb273\"></span>"
         "<span>Storage</span><b><span data-count=\"10\" data-dec=\"0\" data-pre=\"\" data-suf=\"%\" data-at=\"1.35\" "
         "data-dur=\"0.90\">10%</span></b></div></div></div>"},
        {"code", "#card{padding:20px 40px 56px}.win{background:#1d1f2b;border-radius:20px;overflow:hidden;box-shadow:0 14px 30px "
         "rgba(0,0,0,.24)}.bar{display:flex;align-items:center;gap:12px;padding:18px 22px;background:#262938}.bar i{"
         "width:16px;height:16px;border-radius:50%;display:block}.bar span{margin-left:14px;min-width:0;color:#aab1c8;font:600 22px "
         "var(--font)}pre{padding:26px 30px;font:500 28px/1.55 'JetBrains Mono','Fira Code','Cascadia Code',Consolas,"
         "'DejaVu Sans Mono',monospace;font-size:max(16px,min(28px,calc((var(--w) - 140px) / var(--em))));"
         "color:#e6e9f0;white-space:pre-wrap;overflow-wrap:anywhere}.l{display:block;padding-left:2.2em;"
         "text-indent:-2.2em}.no{display:inline-block;width:2.2em;text-indent:0;color:#596079;user-select:none}.k{color:#c792ea}.s{color:#c3e88d}.c{color:#6b7394;"
         "font-style:italic}.n{color:#f78c6c}.f{color:#82aaff}",
         "<div class=\"win a\" style=\"--anim:pop;--dur:.6s\"><div class=\"bar\"><i style=\"background:#ff5f57\"></i>"
         "<i style=\"background:#febc2e\"></i><i style=\"background:#28c840\"></i><span>hello.py</span></div><pre style=\"--em:19.28\">"
         "<span class=\"l a\" style=\"--anim:wipe;--dur:0.48s;--d:0.50s;animation-timing-function:steps(16,end)\">"
         "<span class=\"no\">1</span><span class=\"k\">def</span> <span class=\"f\">greet</span>(name):</span>"
         "<span class=\"l a\" style=\"--anim:wipe;--dur:0.33s;--d:1.03s;animation-timing-function:steps(15,end)\">"
         "<span class=\"no\">2</span>    <span class=\"c\"># Say hello</span></span>"
         "<span class=\"l a\" style=\"--anim:wipe;--dur:0.72s;--d:1.41s;animation-timing-function:steps(28,end)\">"
         "<span class=\"no\">3</span>    <span class=\"k\">return</span> f<span class=\"s\">&quot;Hello, {name}!&quot;"
         "</span></span>"
         "<span class=\"l a\" style=\"--anim:wipe;--dur:0.12s;--d:2.18s;animation-timing-function:steps(1,end)\">"
         "<span class=\"no\">4</span></span>"
         "<span class=\"l a\" style=\"--anim:wipe;--dur:0.63s;--d:2.28s;animation-timing-function:steps(21,end)\">"
         "<span class=\"no\">5</span><span class=\"k\">print</span>(<span class=\"f\">greet</span>(<span class=\"s\">"
         "&quot;world&quot;</span>))</span></pre></div>"},
    };
    ASSERT_EQ(goldens.size(), ovrane::model::CARD_TEMPLATES.size());
    for (const Golden& g : goldens) {
        const CardHtml html = card_to_html(example(g.key), DARK_THEME);
        EXPECT_EQ(html.css, g.css) << g.key;
        EXPECT_EQ(html.body, g.body) << g.key;
    }
}

TEST(CardTemplates, DispatchThroughTheCatalogue) {
    // An alias reaches its template; a name the catalogue does not know renders own HTML.
    Fields stat{{"value", "5"}, {"html", "<b>x</b>"}, {"css", "b{}"}};
    EXPECT_EQ(card_to_html(card_of("Number", stat), DARK_THEME), card_to_html(card_of("stat", stat), DARK_THEME));
    EXPECT_EQ(css_of("Number", stat), STAT_CSS);
    EXPECT_EQ(card_to_html(card_of("weather", stat), DARK_THEME), (CardHtml{"b{}", "<b>x</b>"}));
    EXPECT_EQ(card_to_html(card_of("", {}), DARK_THEME), (CardHtml{"", ""}));

    // Own HTML is taken as stored: neither trimmed nor escaped.
    Fields own{{"html", "  <p>a & b</p>\n"}, {"css", " p{color:red} "}};
    EXPECT_EQ(card_to_html(card_of("html", own), DARK_THEME), (CardHtml{" p{color:red} ", "  <p>a & b</p>\n"}));

    // The chart's series colours follow the ink's palette.
    Fields bars{{"data", "A, 1\nB, 2"}, {"style", "bars"}};
    const CardTheme light{std::string(DEFAULT_CARD_FONTS), "", {240, 240, 240}};
    EXPECT_NE(card_to_html(card_of("chart", bars), DARK_THEME).body.find("background:#e4572e"), std::string::npos);
    EXPECT_NE(card_to_html(card_of("chart", bars), light).body.find("background:#ff8a5b"), std::string::npos);
}

TEST(CardTemplates, InkChangesOnlyTheLowerThirdBox) {
    // Luma 140 is still dark ink; 141 is light ink.
    const CardTheme at_140{"x", "", {140, 140, 140}};
    const CardTheme at_141{"x", "", {141, 141, 141}};
    const Card card = example("lower_third");
    EXPECT_EQ(card_to_html(card, at_140).css, lower_third_css("rgba(22,24,32,.94)", "#ffffff"));
    EXPECT_EQ(card_to_html(card, at_141).css, lower_third_css("rgba(250,250,252,.96)", "#16181f"));
    EXPECT_EQ(card_to_html(card, at_140).body, card_to_html(card, at_141).body);
    for (std::string_view key : {"stat", "table", "compare", "steps", "timeline", "checklist", "quote", "end_card",
                                 "equation", "code", "html"})
        EXPECT_EQ(card_to_html(example(key), at_140), card_to_html(example(key), at_141)) << key;

    // Both divisions are written, even empty, and typed text is escaped.
    EXPECT_EQ(body_of("lower_third", {{"name", " <Ann> "}}),
              "<div class=\"lt\"><div class=\"acc a\" style=\"--anim:growy;--dur:.45s\"></div><div class=\"box a\" "
              "style=\"--anim:wipe;--dur:.7s;--d:0.30s\"><div class=\"nm a\" style=\"--anim:left;--d:0.60s\">&lt;Ann&gt;"
              "</div><div class=\"rl a\" style=\"--anim:fade;--d:0.95s\"></div></div></div>");
}

TEST(CardTemplates, StatNumberOrText) {
    EXPECT_EQ(body_of("stat", {{"value", " 1,200+ "}, {"label", " **Users** "}, {"note", " <src> "}}),
              "<div class=\"big a\" style=\"--anim:pop;--dur:.8s;--em:4.00;--ew:4.00\"><span data-count=\"1200\" data-dec=\"0\" "
              "data-pre=\"\" data-suf=\"+\" data-at=\"0.20\" data-dur=\"1.60\" data-sep=\"1\">1,200+</span></div>"
              "<svg class=\"sw\" viewBox=\"0 0 600 34\" preserveAspectRatio=\"none\"><path class=\"a\" pathLength=\"1\" "
              "style=\"--anim:draw;--dur:.9s;--d:1.20s\" d=\"M6,24 C150,6 420,4 594,20\"/></svg><div class=\"label a\" "
              "style=\"--d:1.40s\"><strong>Users</strong></div><div class=\"note muted a\" "
              "style=\"--anim:fade;--d:2.00s\">&lt;src&gt;</div>");
    // Without a number the value is shown as escaped text, sized by its
    // whole width and its longest word; an empty value leaves the division empty.
    const std::string half = body_of("stat", {{"value", " about <half> "}});
    EXPECT_TRUE(half.starts_with("<div class=\"big a\" style=\"--anim:pop;--dur:.8s;--em:8.32;--ew:4.32\">"
                                 "about &lt;half&gt;</div>"));
    EXPECT_EQ(half.find("data-count"), std::string::npos);
    EXPECT_TRUE(
        body_of("stat", {}).starts_with("<div class=\"big a\" style=\"--anim:pop;--dur:.8s;--em:1.00;--ew:1.00\"></div><svg"));
    // A number is sized as it shows when counted up, with its prefix and suffix.
    EXPECT_TRUE(body_of("stat", {{"value", "$2,400,000"}})
                    .starts_with("<div class=\"big a\" style=\"--anim:pop;--dur:.8s;--em:6.56;--ew:6.56\">"));
    EXPECT_TRUE(body_of("stat", {{"value", "1 in 3"}})
                    .starts_with("<div class=\"big a\" style=\"--anim:pop;--dur:.8s;--em:3.68;--ew:1.44\">"));
    EXPECT_TRUE(body_of("stat", {}).ends_with("<div class=\"label a\" style=\"--d:1.40s\"></div>"));
}

TEST(CardTemplates, TableCells) {
    // Every outer "|" goes, so a trailing one leaves no empty cell.
    const std::vector<std::string_view> rows = {" | a | b |", "|---|:--:|", "  - : |  ", "x|y||", "||z||", "|a||b|"};
    EXPECT_EQ(table_cells(rows, '|'),
              (std::vector<std::vector<std::string>>{{"a", "b"}, {"x", "y"}, {"z"}, {"a", "", "b"}}));
    // A trailing separator keeps its empty last cell; cells are trimmed.
    const std::vector<std::string_view> commas = {"a, b ,", "\u00a0c\u00a0"};
    EXPECT_EQ(table_cells(commas, ','), (std::vector<std::vector<std::string>>{{"a", "b", ""}, {"c"}}));
    const std::vector<std::string_view> tabs = {"a\t\tb"};
    EXPECT_EQ(table_cells(tabs, '\t'), (std::vector<std::vector<std::string>>{{"a", "", "b"}}));
}

TEST(CardTemplates, TableNumericColumnsAndRowShapes) {
    // The rule line is skipped; column B counts as numeric in the header and both rows.
    EXPECT_EQ(body_of("table", {{"rows", "A | B\n|---|---|\nx | 3\ny | 4"}}),
              "<table><thead><tr class=\"a\" style=\"--anim:fade\"><th>A</th><th class=\"num\">B</th></tr></thead>"
              "<tbody><tr class=\"a\" style=\"--anim:left;--d:0.35s\"><td>x</td><td class=\"num\" data-label=\"B\">3"
              "</td></tr><tr class=\"a\" style=\"--anim:left;--d:0.57s\"><td>y</td><td class=\"num\" "
              "data-label=\"B\">4</td></tr></tbody></table>");

    // A header alone marks every cell after the first as numeric.
    EXPECT_EQ(body_of("table", {{"title", "T"}, {"rows", "a,b,c"}}),
              "<h1 class=\"a\">T</h1><table><thead><tr class=\"a\" style=\"--anim:fade\"><th>a</th><th class=\"num\">b"
              "</th><th class=\"num\">c</th></tr></thead><tbody></tbody></table>");

    // Longer rows lose their extra cells, shorter ones get empty cells; a header
    // column is numeric only when every row has a numeric cell there.
    EXPECT_EQ(body_of("table", {{"rows", "h\tn\tm\n1\t2\t3\t4\n5\t$6"}}),
              "<table><thead><tr class=\"a\" style=\"--anim:fade\"><th>h</th><th class=\"num\">n</th><th>m</th></tr>"
              "</thead><tbody><tr class=\"a\" style=\"--anim:left;--d:0.35s\"><td>1</td><td class=\"num\" "
              "data-label=\"n\">2</td><td class=\"num\" data-label=\"m\">3</td></tr><tr class=\"a\" "
              "style=\"--anim:left;--d:0.57s\"><td>5</td><td class=\"num\" data-label=\"n\">$6</td>"
              "<td data-label=\"m\"></td></tr></tbody></table>");

    // A stacked row names its cells by their headings as typed, without
    // highlight markers; a cell under an empty heading goes unnamed.
    EXPECT_EQ(body_of("table", {{"rows", "Plan |  | **Price** \"x\"\nFree | yes | no"}}),
              "<table><thead><tr class=\"a\" style=\"--anim:fade\"><th>Plan</th><th></th><th><strong>Price</strong> "
              "&quot;x&quot;</th></tr></thead><tbody><tr class=\"a\" style=\"--anim:left;--d:0.35s\"><td>Free</td>"
              "<td>yes</td><td data-label=\"Price &quot;x&quot;\">no</td></tr></tbody></table>");

    // Numeric: at most one byte of prefix and two of suffix, both trimmed.
    struct Cell {
        std::string text;
        bool numeric;
    };
    for (const Cell& c : std::vector<Cell>{{"12", true}, {"$ 12", true}, {"US$12", false}, {"12 kg", true},
                                           {"12 kgs", false}, {"1,200.5 %", true}, {"n/a", false}, {"", false},
                                           {"**7**", false}, {"-3", true}}) {
        const std::string body = body_of("table", {{"rows", "a|b\nx|" + c.text}});
        EXPECT_EQ(occurrences(body, "class=\"num\""), c.numeric ? 2u : 0u) << c.text;
    }

    // Rows are escaped and highlighted; nothing is left of an empty field but the CSS.
    EXPECT_EQ(body_of("table", {{"rows", "<a>|**b**"}}),
              "<table><thead><tr class=\"a\" style=\"--anim:fade\"><th>&lt;a&gt;</th><th class=\"num\"><strong>b</strong>"
              "</th></tr>"
              "</thead><tbody></tbody></table>");
    EXPECT_EQ(card_to_html(card_of("table", {{"rows", " \n|--|"}}), DARK_THEME), (CardHtml{TABLE_CSS, ""}));

    // The row step shrinks below 0.22 s only for long tables: 2.5 / 20 = 0.125. The last
    // row's time, 19 x 0.125 + 0.35, is just below 2.725 in 32-bit floats.
    std::string many = "h";
    for (int i = 0; i < 20; ++i) many += "\nr" + std::to_string(i);
    const std::string body = body_of("table", {{"rows", many}});
    EXPECT_NE(body.find("<tr class=\"a\" style=\"--anim:left;--d:0.47s\"><td>r1</td>"), std::string::npos);
    EXPECT_NE(body.find("<tr class=\"a\" style=\"--anim:left;--d:2.72s\"><td>r19</td>"), std::string::npos);
}

TEST(CardTemplates, CompareSides) {
    EXPECT_EQ(compare_side_html(" **A** ", "- one\n\n* two", "red", "fade", 1.0f),
              "<div class=\"side a\" style=\"--c:red;--anim:fade;--d:1.00s\"><h2> <strong>A</strong> </h2>"
              "<div class=\"pt a\" style=\"--d:1.40s\">one</div><div class=\"pt a\" style=\"--d:1.65s\">two</div></div>");
    // An empty right side still writes its column with an empty heading.
    EXPECT_EQ(body_of("compare", {{"left_title", "L"}, {"left", "x"}}),
              "<div class=\"cmp\"><div class=\"side a\" style=\"--c:var(--c2);--anim:left;--d:0.00s\"><h2>L</h2>"
              "<div class=\"pt a\" style=\"--d:0.40s\">x</div></div><div class=\"vs a\" style=\"--anim:pop;--d:0.50s\">"
              "vs</div><div class=\"side a\" style=\"--c:var(--c1);--anim:rise;--d:0.90s\"><h2></h2></div></div>");
}

TEST(CardTemplates, StepsLayout) {
    const auto steps = [](std::vector<std::string> items) {
        std::string text;
        for (const std::string& item : items) text += item + "\n";
        return card_to_html(card_of("steps", {{"steps", text}}), DARK_THEME);
    };
    const std::string short_item = "Step";
    const std::string item_34(34, 'x');
    // 34 characters, two of them two bytes wide: still short.
    const std::string item_34_wide = std::string(32, 'x') + "\u00e9\u00e9";
    const std::string item_35 = std::string(33, 'x') + "\u00e9\u00e9";

    EXPECT_EQ(steps(std::vector<std::string>(5, short_item)).css, STEPS_ROW_CSS);
    EXPECT_EQ(steps(std::vector<std::string>(6, short_item)).css, STEPS_STACK_CSS);
    EXPECT_EQ(steps(std::vector<std::string>(5, item_34)).css, STEPS_ROW_CSS);
    EXPECT_EQ(steps({item_34_wide}).css, STEPS_ROW_CSS);
    EXPECT_EQ(steps({short_item, item_35}).css, STEPS_STACK_CSS);
    EXPECT_EQ(steps({}).css, STEPS_ROW_CSS);

    // Stacked: ten steps, each 0.35 s apart (3.2 / 10 raised to 0.35); the line takes 3.50 s.
    const std::string ten = steps(std::vector<std::string>(10, "<s>")).body;
    EXPECT_TRUE(ten.starts_with("<div class=\"vs\"><div class=\"vline a\" style=\"--anim:growy;--dur:3.50s;--d:0.30s\">"
                                "</div><div class=\"st\"><div class=\"n a\" style=\"--anim:pop;--d:0.30s\">1</div>"
                                "<div class=\"t a\" style=\"--d:0.45s\">&lt;s&gt;</div></div>"));
    EXPECT_TRUE(ten.ends_with("<div class=\"st\"><div class=\"n a\" style=\"--anim:pop;--d:3.45s\">10</div>"
                              "<div class=\"t a\" style=\"--d:3.60s\">&lt;s&gt;</div></div></div>"));
    // No steps: the line alone, one step long.
    EXPECT_EQ(steps({}).body, "<div class=\"hs\"><div class=\"hline a\" style=\"--anim:growx;--dur:0.80s;--d:0.30s\">"
                              "</div></div>");
}

TEST(CardTemplates, TimelineEvents) {
    const auto event_html = [](std::string_view event) {
        const std::string body = body_of("timeline", {{"events", std::string(event)}});
        const std::size_t start = body.find("<div class=\"ev\">");
        return start == std::string::npos ? std::string() : body.substr(start);
    };
    const auto event = [](std::string_view date, std::string_view text) {
        return "<div class=\"ev\"><div class=\"yr a\" style=\"--d:1.00s\">" + std::string(date) +
               "</div><div class=\"dot a\" style=\"--anim:pop;--d:0.90s\"></div><div class=\"tx a\" style=\"--d:1.10s\">" +
               std::string(text) + "</div></div></div>";
    };
    // One event sits in the middle of an axis of 1.2 s: t = 0.5 x 1.2 + 0.3.
    EXPECT_EQ(event_html("1969 \u2013 Moon landing"), event("1969", "Moon landing"));
    EXPECT_EQ(event_html("Launch day"), event("", "Launch day"));
    EXPECT_EQ(event_html("10:30 - Call"), event("10", "30 - Call"));
    EXPECT_EQ(event_html("Q1 - Plan: **go**"), event("Q1 - Plan", "<strong>go</strong>"));
    EXPECT_EQ(event_html("<1900> - a - b"), event("&lt;1900&gt;", "a - b"));

    // Without events: the heading and the axis.
    EXPECT_EQ(body_of("timeline", {{"title", "T"}}),
              "<h1 class=\"a\">T</h1><div class=\"tl\"><div class=\"axis a\" style=\"--anim:growx;--dur:1.20s;"
              "--d:0.30s\"></div></div>");
    // Many events: the axis is capped at 3 s and the dots spread along it.
    const std::string ten = body_of("timeline", {{"events", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj"}});
    EXPECT_NE(ten.find("--anim:growx;--dur:3.00s;--d:0.30s"), std::string::npos);
    EXPECT_NE(ten.find("<div class=\"dot a\" style=\"--anim:pop;--d:0.45s\">"), std::string::npos);
    EXPECT_NE(ten.find("<div class=\"dot a\" style=\"--anim:pop;--d:3.15s\">"), std::string::npos);
}

TEST(CardTemplates, ChecklistItems) {
    const auto item_text = [](std::string_view line) {
        const std::string body = body_of("checklist", {{"items", std::string(line)}});
        const std::size_t open = body.rfind("<span>");
        return body.substr(open + 6, body.rfind("</span>") - open - 6);
    };
    for (std::string_view done : {"[x] Write", "[X]Write", "- Write", "\u2713 Write", "\u2714\u2022* Write", "Write"})
        EXPECT_EQ(item_text(done), "Write") << done;
    EXPECT_EQ(item_text("[ ] Export"), "Export");
    EXPECT_EQ(item_text("[ ]"), "");
    EXPECT_EQ(item_text("[x] **a** & b"), "<strong>a</strong> &amp; b");

    EXPECT_EQ(body_of("checklist", {{"items", "  [ ] Export  "}}),
              "<div class=\"it a open\" style=\"--anim:left;--d:0.30s\"><div class=\"box\"></div><span>Export</span>"
              "</div>");
    EXPECT_EQ(body_of("checklist", {{"items", "[x] Write"}}),
              "<div class=\"it a\" style=\"--anim:left;--d:0.30s\"><div class=\"box on a\" style=\"--anim:pop;"
              "--d:0.50s\"><svg viewBox=\"0 0 40 40\"><path class=\"a\" pathLength=\"1\" style=\"--anim:draw;--dur:.4s;"
              "--d:0.70s\" d=\"M7,21 L16,30 L33,10\"/></svg></div><span>Write</span></div>");

    // Blank lines do not count; the step falls below 0.55 s without a lower bound: 3.5 / 50 = 0.07.
    std::string many;
    for (int i = 0; i < 50; ++i) many += "x\n\n";
    const std::string body = body_of("checklist", {{"items", many}});
    EXPECT_EQ(occurrences(body, "class=\"it a\""), 50u);
    EXPECT_NE(body.find("<div class=\"it a\" style=\"--anim:left;--d:0.37s\">"), std::string::npos);
    EXPECT_NE(body.find("<div class=\"it a\" style=\"--anim:left;--d:3.73s\">"), std::string::npos);
}

TEST(CardTemplates, QuoteWords) {
    const auto words = [](std::string_view quote) {
        const std::string body = body_of("quote", {{"quote", std::string(quote)}});
        std::vector<std::string> out;
        for (std::size_t at = body.find("\">", body.find("<span class=\"w a\"")); at != std::string::npos;
             at = body.find("\">", body.find("<span class=\"w a\"", at))) {
            const std::size_t end = body.find(" </span>", at);
            out.push_back(body.substr(at + 2, end - at - 2));
            if (body.find("<span class=\"w a\"", end) == std::string::npos) break;
        }
        return out;
    };
    // Highlights run across words, one strong element per word.
    EXPECT_EQ(words("The **best way** wins"),
              (std::vector<std::string>{"The", "<strong>best</strong>", "<strong>way</strong>", "wins"}));
    EXPECT_EQ(words("a**b**c\n\t**d <e>**"),
              (std::vector<std::string>{"a<strong>b</strong>c", "<strong>d</strong>", "<strong>&lt;e&gt;</strong>"}));
    EXPECT_EQ(words("**\u3000x****y"), (std::vector<std::string>{"", "<strong>x</strong><strong>y</strong>"}));

    // Without words: the quotation mark, then the byline when there is an author.
    EXPECT_EQ(body_of("quote", {}), "<div class=\"q\"><div class=\"mark a\" style=\"--anim:pop\">\u201c</div>"
                                    "<div class=\"qt\"></div></div>");
    EXPECT_EQ(body_of("quote", {{"author", " A&B "}, {"role", "  "}}),
              "<div class=\"q\"><div class=\"mark a\" style=\"--anim:pop\">\u201c</div><div class=\"qt\"></div>"
              "<div class=\"by a\" style=\"--anim:left;--d:0.60s\">\u2014 A&amp;B</div></div>");
    // Long quotes: 0.06 s between words at the least; the byline follows the last word.
    std::string long_quote;
    for (int i = 0; i < 100; ++i) long_quote += "w ";
    const std::string body = body_of("quote", {{"quote", long_quote}, {"author", "A"}});
    EXPECT_NE(body.find("<span class=\"w a\" style=\"--dur:.5s;--d:6.34s\">w </span></div>"), std::string::npos);
    EXPECT_NE(body.find("<div class=\"by a\" style=\"--anim:left;--d:6.60s\">"), std::string::npos);
}

TEST(CardTemplates, EndCardAndEquation) {
    // Without headline words the subline comes at 0.50 s and the button at 1.00 s.
    EXPECT_EQ(body_of("end_card", {{"headline", " \n "}, {"subline", " **Next** "}, {"action", " <Go> "}}),
              "<div class=\"hl\"></div><div class=\"sl a\" style=\"--d:0.50s\"><strong>Next</strong></div>"
              "<div class=\"cta a\" style=\"--anim:pop;--dur:.7s;--d:1.00s\">&lt;Go&gt;</div>");
    // Headline words are escaped but take no highlights.
    EXPECT_EQ(body_of("end_card", {{"headline", "**Bye** <3"}}),
              "<div class=\"hl\"><span class=\"w a\" style=\"--anim:popword;--dur:.6s;--d:0.20s\">**Bye**</span> "
              "<span class=\"w a\" style=\"--anim:popword;--dur:.6s;--d:0.36s\">&lt;3</span></div>");

    EXPECT_EQ(body_of("equation", {{"equation", "x^2"}, {"caption", "  "}}),
              "<div class=\"eq a\" style=\"--anim:wipe;--dur:1.6s;animation-timing-function:ease-in-out\">"
              "<math display=\"block\"><mrow><msup><mi>x</mi><mrow><mn>2</mn></mrow></msup></mrow></math></div>" +
                  EQUATION_FIT);
    EXPECT_EQ(body_of("equation", {}),
              "<div class=\"eq a\" style=\"--anim:wipe;--dur:1.6s;animation-timing-function:ease-in-out\">"
              "<math display=\"block\"><mrow></mrow></math></div>" +
                  EQUATION_FIT);
}
