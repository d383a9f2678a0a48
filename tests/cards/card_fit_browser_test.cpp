// Every card template filled with long, realistic content and rendered by the
// real headless browser at the narrowest card a tall video lays out (560),
// at 800 and at 1600 wide: the page itself reports every element or piece of
// text that the card's box would cut off (the capture is exactly that box),
// that runs out of the box it belongs to, or that an inner box clips. One
// browser serves the whole file, as the renderer keeps one. The finished
// looks go into the build folder's "card-fit" for a person to look at.
#include "cards/document.hpp"
#include "cards/theme.hpp"
#include "model/card_templates.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/devtools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ovrane::cards {
namespace {

namespace fs = std::filesystem;

const CardTheme kTheme{std::string(DEFAULT_CARD_FONTS), "", {34, 34, 40}};
// The narrowest is a new card's width in a tall video.
constexpr std::uint32_t kWidths[] = {400, 560, 800, 1600};
// Long after every entrance has ended and every number has counted up.
constexpr float kFinished = 60.0f;

// Run in the loaded page once it shows its finished look. Boxes and text
// pieces with no area are not drawn and not looked at; a pixel and a half of
// antialiasing is allowed.
//  - Anything outside the card's box (left, right, above the page or below
//    the height the page was given) is cut off the picture.
//  - Text outside the block it is set in (a word running out of a panel, a
//    legend label over its value) is drawn where it does not belong. Text in
//    drawings is placed by coordinates and only held to the card's box.
//  - A box that hides its overflow and has more content than room clips it.
//  - A word split over two lines though the card has room for it whole
//    reads as two (a break after a hyphen is no split; an address or a
//    name made of parts may break anywhere).
constexpr std::string_view kProblemsScript = R"JS((()=>{
const card=document.getElementById('card');if(!card)return 'no card';
const c=card.getBoundingClientRect(),bottom=window.innerHeight,tol=1.5,out=[];
const name=e=>{const k=typeof e.className==='string'?e.className.trim():'';
  return e.tagName.toLowerCase()+(k?'.'+k.split(/\s+/).join('.'):'')};
const drawn=r=>r.width>0.5&&r.height>0.5;
const cut=r=>r.left<c.left-tol||r.right>c.right+tol||r.top<-tol||r.bottom>bottom+tol;
const at=r=>' ['+Math.round(r.left)+','+Math.round(r.top)+' '+Math.round(r.right)+','+Math.round(r.bottom)+']';
for(const e of card.querySelectorAll('*')){
  const r=e.getBoundingClientRect();
  if(drawn(r)&&cut(r))out.push(name(e)+' is cut off'+at(r));
  const s=getComputedStyle(e);
  if(s.overflowX!=='visible'&&e.scrollWidth>e.clientWidth+1)out.push(name(e)+' clips its content');
  if(s.overflowY!=='visible'&&e.scrollHeight>e.clientHeight+1)out.push(name(e)+' clips its content');
}
const walk=document.createTreeWalker(card,NodeFilter.SHOW_TEXT);
while(walk.nextNode()){
  const n=walk.currentNode,t=n.textContent;if(t.search(/\S/)<0)continue;
  if(n.parentElement.closest('script,style'))continue;
  let box=n.parentElement;while(box!==card&&getComputedStyle(box).display==='inline')box=box.parentElement;
  const inDrawing=!!n.parentElement.closest('svg'),b=box.getBoundingClientRect(),what='"'+t.trim().slice(0,28)+'"';
  // Word by word: a space where a line wraps hangs past the block's side
  // and is no ink.
  const inks=[];
  for(const m of t.matchAll(/\S+/g)){
    const range=document.createRange();range.setStart(n,m.index);range.setEnd(n,m.index+m[0].length);
    inks.push(...range.getClientRects());
  }
  for(const r of inks){
    if(!drawn(r))continue;
    if(cut(r)){out.push(what+' is cut off'+at(r));break;}
    if(!inDrawing&&(r.left<b.left-tol||r.right>b.right+tol)){
      out.push(what+' runs out of '+name(box)+at(r)+' of'+at(b));break;}
  }
  // Code breaks where its lines must, inside names and numbers too.
  if(inDrawing||n.parentElement.closest('pre'))continue;
  const cs=getComputedStyle(card),room=c.width-parseFloat(cs.paddingLeft)-parseFloat(cs.paddingRight);
  const pen=document.createElement('canvas').getContext('2d'),ps=getComputedStyle(n.parentElement);
  pen.font=ps.fontWeight+' '+ps.fontSize+' '+ps.fontFamily;
  for(const m of t.matchAll(/[^\s-]+/g)){
    if(/[\/_@=]/.test(m[0]))continue;
    const w=document.createRange();w.setStart(n,m.index);w.setEnd(n,m.index+m[0].length);
    const lines=new Set([...w.getClientRects()].filter(drawn).map(r=>Math.round(r.top)));
    if(lines.size>1&&pen.measureText(m[0]).width<=room-tol)
      out.push('"'+m[0].slice(0,28)+'" is split over lines in '+name(box)+' ('+Math.round(room)+' wide)');
  }
}
return out.join('\n');
})())JS";

// Where the looks stay for a person to open.
fs::path looks_dir() {
    const fs::path dir = fs::path(OVRANE_BINARY_DIR) / "card-fit";
    fs::create_directories(dir);
    return dir;
}

struct FitCase {
    std::string name;
    std::string template_key;
    Fields fields;
};

std::string numbered(std::string_view label, int count, int step) {
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += std::string(label) + " " + std::to_string(i) + ", " + std::to_string(i * step) + "\n";
    return lines;
}

const std::vector<FitCase>& fit_cases() {
    static const std::vector<FitCase> cases{
        {"chart_bars", "chart",
         {{"title", "Where a typical monthly paycheck goes"},
          {"data",
           "Housing and utilities, $1,450\nGroceries and household supplies, $620\nTransportation, $410\n"
           "Health insurance, $380\nDining out with friends, $260\nSubscriptions and streaming, $95\n"
           "Emergency savings, $500"}}},
        {"chart_donut", "chart",
         {{"title", "Where a leaf's energy goes"},
          {"data",
           "Growth and new leaves, 45%\nRespiration through the night, 30%\nRepairing damaged cells, 15%\n"
           "Storage as starch in the roots, 10%"}}},
        {"chart_pie", "chart",
         {{"title", "How people get to work"},
          {"style", "pie"},
          {"data",
           "Driving alone in their own car, 62\nCarpooling with colleagues, 9\nPublic transportation, 14\n"
           "Walking or cycling, 7\nWorking from home, 8"}}},
        {"chart_columns", "chart",
         {{"title", "Bicycles for every thousand people"},
          {"data",
           "Netherlands, 1,270\nDenmark, 800\nGermany, 760\nSwitzerland, 730\nNorway, 610\nSweden, 600\n"
           "Finland, 600\nJapan, 570"}}},
        {"chart_many_columns", "chart",
         {{"title", "Visitors each day in June"}, {"style", "columns"}, {"data", numbered("Day", 30, 37)}}},
        {"chart_line", "chart",
         {{"title", "Yearly revenue of a small bakery"},
          {"data",
           "2016, $0.4M\n2017, $0.6M\n2018, $0.9M\n2019, $1.3M\n2020, $1.1M\n2021, $1.6M\n2022, $2.2M\n"
           "2023, $2.9M"}}},
        {"stat", "stat",
         {{"value", "$2,400,000"},
          {"label", "raised in the first week by a community of **small donors** across forty countries"},
          {"note", "Source: the foundation's annual report, page 12, published in March 2024"}}},
        {"stat_in_words", "stat",
         {{"value", "Nearly half of all households"},
          {"label", "could not cover an unexpected bill of four hundred dollars"}}},
        {"table", "table",
         {{"title", "Comparing the three most popular savings accounts"},
          {"rows",
           "Account | Interest rate | Minimum deposit | Withdrawals\n"
           "Everyday flexible saver | 3.25% | $0 | Unlimited, instant transfers\n"
           "Fixed-term certificate of deposit | 4.80% | $1,000 | Only at maturity, penalties otherwise\n"
           "High-yield online account | 4.35% | $100 | Six a month through the mobile application"}}},
        {"compare", "compare",
         {{"left_title", "Renting an apartment"},
          {"left",
           "Flexible when your job moves you to another city\nNo surprise bills for repairs or maintenance\n"
           "Smaller upfront costs than a down payment"},
          {"right_title", "Buying a house"},
          {"right",
           "Builds equity with every monthly payment\nStable housing costs with a fixed-rate mortgage\n"
           "Freedom to renovate and decorate however you like"}}},
        {"steps_in_a_row", "steps",
         {{"title", "How to start investing"},
          {"steps",
           "Open a brokerage account\nSet up automatic transfers\nChoose low-cost index funds\n"
           "Rebalance once a year"}}},
        {"steps_stacked", "steps",
         {{"title", "How photosynthesis turns sunlight into sugar"},
          {"steps",
           "Roots draw water and dissolved minerals up through the stem\nChlorophyll in the leaves absorbs sunlight\n"
           "Carbon dioxide enters through tiny pores called stomata\nLight energy splits the water molecules apart\n"
           "The Calvin cycle builds glucose from carbon dioxide\nOxygen leaves the leaf as a by-product"}}},
        {"timeline", "timeline",
         {{"title", "A short history of powered flight"},
          {"events",
           "1903: The Wright brothers fly for twelve seconds at Kitty Hawk\n"
           "1927: Charles Lindbergh crosses the Atlantic alone\n1947: Chuck Yeager breaks the sound barrier\n"
           "1969: Apollo 11 lands the first people on the Moon\n"
           "2021: Ingenuity makes the first powered flight on another planet"}}},
        {"checklist", "checklist",
         {{"title", "Before you record your first video"},
          {"items",
           "Write a script that fits on a single page\nKeep one idea to each scene of the video\n"
           "Record the voice-over somewhere quiet with soft furnishings\n"
           "[ ] Export in the right shape for every platform you publish on"}}},
        {"quote", "quote",
         {{"quote",
           "Research is what I'm doing when I don't know what I'm doing, and **extraordinarily** often that is "
           "exactly where the interesting discoveries are waiting."},
          {"author", "Wernher von Braun"},
          {"role", "Aerospace engineer and director of the Marshall Space Flight Center"}}},
        {"code", "code",
         {{"title", "compound_interest_calculator.py"},
          {"code",
           "def future_value(principal, yearly_rate, years, deposits_per_year=12):\n"
           "    # Grow the balance one deposit period at a time\n"
           "    balance = principal\n"
           "    for period in range(years * deposits_per_year):\n"
           "        balance *= 1 + yearly_rate / deposits_per_year\n"
           "    return round(balance, 2)\n\n"
           "print(future_value(10_000, 0.05, 30))  # about 44,677.44 after thirty years"}}},
        {"lower_third", "lower_third",
         {{"name", "Dr. Alexandra Montgomery-Fitzgerald"},
          {"role", "Professor of plant biology at the University of Edinburgh"}}},
        {"end_card", "end_card",
         {{"headline", "Thanks for watching, and see you in the next episode"},
          {"subline", "Next week: how roots find water deep underground during a drought"},
          {"action", "Subscribe for a new science explainer every Friday"}}},
        {"equation", "equation",
         {{"equation", "x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a} + \\sum_{k=1}^{n} \\frac{1}{k^2}"},
          {"caption", "The quadratic formula gives both solutions of any equation of the second degree"}}},
        {"html", "html",
         {{"html",
           "<h1 class=\"a\">Hello from HTML</h1>\n<p class=\"a\" style=\"--d:.4s\">Read the whole guide at "
           "https://example.com/guides/whiteboard-videos/getting-started-with-your-first-explainer</p>"},
          {"css", "h1 { font-size: 72px; color: var(--c1); }\np { font-size: 34px; margin-top: 16px; }"}}},
    };
    return cases;
}

// The one browser of this file: started by the first test that needs it and
// shut down when the program's tests end.
struct SharedEngine {
    std::optional<web::CardEngine> engine;
    std::string failure;
    bool tried = false;
};

SharedEngine& engine_slot() {
    static SharedEngine shared;
    return shared;
}

SharedEngine& shared_engine() {
    SharedEngine& shared = engine_slot();
    if (!shared.tried) {
        shared.tried = true;
        web::FOUND_BROWSER.reset();
        if (web::find_browser()) {
            auto started = web::CardEngine::start();
            if (started) shared.engine.emplace(std::move(*started));
            else shared.failure = started.error();
        }
    }
    return shared;
}

class EngineShutdown : public ::testing::Environment {
public:
    // Starts nothing: a program that ran none of these tests has no engine.
    void TearDown() override {
        SharedEngine& shared = engine_slot();
        if (shared.engine) web::CardEngine::shutdown(std::move(*shared.engine));
        shared.engine.reset();
    }
};
[[maybe_unused]] ::testing::Environment* const kEngineShutdown =
    ::testing::AddGlobalTestEnvironment(new EngineShutdown);

class CardFit : public ::testing::Test {
protected:
    void SetUp() override {
        const SharedEngine& shared = shared_engine();
        if (!shared.engine && shared.failure.empty()) GTEST_SKIP() << "no Chromium-family browser installed";
        ASSERT_TRUE(shared.engine) << shared.failure;
    }
    web::CardEngine& engine() { return *shared_engine().engine; }

    // Loads the card's page at `width` and answers the problems it reports
    // in its finished look, which is kept as `name`.
    std::string problems_of(const model::Card& card, std::uint32_t width, const std::string& name) {
        const std::string document = build_card_document(card, static_cast<float>(width), kTheme);
        auto measured = web::load_card_document(engine(), document, width, 1.0f);
        if (!measured) return "(not loaded: " + measured.error().message + ")";
        auto look = web::capture_card_page(engine(), kFinished);
        if (!look) return "(not captured: " + look.error().message + ")";
        std::ofstream(looks_dir() / (name + ".png"), std::ios::binary) << *look;
        auto problems = engine().evaluate(kProblemsScript, false);
        if (!problems) return "(not checked: " + problems.error().message + ")";
        return problems->is_string() ? problems->get<std::string>() : problems->dump();
    }
};

class CardFitTemplates : public CardFit, public ::testing::WithParamInterface<FitCase> {};

TEST_P(CardFitTemplates, NothingIsCutOffFromNarrowToWide) {
    const FitCase& c = GetParam();
    model::Card card;
    card.template_key = c.template_key;
    card.fields = c.fields;
    // Still, the card shows its finished look at once (animated, the first
    // capture after a jump to the end may still show parts entering).
    card.animate = false;
    for (std::uint32_t width : kWidths) {
        const std::string name = c.name + "-" + std::to_string(width);
        EXPECT_EQ(problems_of(card, width, name), "") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(LongContent, CardFitTemplates, ::testing::ValuesIn(fit_cases()),
                         [](const ::testing::TestParamInfo<FitCase>& param) { return param.param.name; });

TEST(CardFitCases, EveryTemplateIsFilled) {
    std::set<std::string> filled;
    for (const FitCase& c : fit_cases()) filled.insert(c.template_key);
    for (const model::CardTemplate& row : model::CARD_TEMPLATES)
        EXPECT_TRUE(filled.contains(std::string(row.key))) << row.key;
}

// The page's checks catch what they look for: a line wider than its block, a
// box wider than the card and a box that hides part of what it holds.
TEST_F(CardFit, ProblemsAreReported) {
    model::Card own;
    own.template_key = "html";
    own.fields = {{"html",
                   "<div style=\"width:120px;white-space:nowrap\">Unbreakable words side by side</div>"
                   "<div style=\"width:2000px;height:10px\"></div>"
                   "<div style=\"width:100px;overflow:hidden\"><span style=\"display:inline-block;width:300px\">"
                   "x</span></div>"}};
    const std::string problems = problems_of(own, 560, "problems");
    EXPECT_NE(problems.find("\"Unbreakable words side by si\" runs out of div"), std::string::npos) << problems;
    EXPECT_NE(problems.find("div is cut off"), std::string::npos) << problems;
    EXPECT_NE(problems.find("div clips its content"), std::string::npos) << problems;
    // The same in a card that fits raises nothing.
    own.fields = {{"html", "<div style=\"width:120px\">Breakable words side by side</div>"}};
    EXPECT_EQ(problems_of(own, 560, "no-problems"), "");
}

}  // namespace
}  // namespace ovrane::cards
