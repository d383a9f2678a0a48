#pragma once
// The complete page a card is rendered from: the page runtime that lets the
// renderer seek the card's animations and ask for their length, the theme as
// CSS variables, the shared base CSS with its keyframes, the card's own CSS and
// body, and the script that counts numbers up. A card whose own HTML is a whole
// document only gets the runtime and the theme injected.
#include "cards/body.hpp"
#include "cards/theme.hpp"
#include "model/element.hpp"

#include <string>
#include <string_view>

namespace ovrane::cards {

// The page runtime "window.strov": "duration" (seconds that card scripts may
// raise), "onSeek(f)" (a callback called with the time on every seek),
// "__seek(t)" (pauses every animation at t seconds, runs the callbacks, answers
// the body's height) and "__duration()" (the longest finite animation end or
// "duration", at most 30 seconds).
inline constexpr std::string_view CARD_RUNTIME_SCRIPT =
    R"JS(window.strov={duration:0,_fns:[],onSeek(f){this._fns.push(f)},__seek(t){document.getAnimations().forEach(a=>{try{a.pause();a.currentTime=t*1000}catch(e){}});this._fns.forEach(f=>{try{f(t)}catch(e){}});return document.body?document.body.offsetHeight:0},__duration(){let d=+this.duration||0;document.getAnimations().forEach(a=>{try{const e=a.effect.getComputedTiming().endTime;if(isFinite(e))d=Math.max(d,e/1000)}catch(e){}});return Math.min(d,30)}};)JS";

// Every element of class "a" enters with the keyframes its "--anim" names
// (rise when unset), lasting "--dur" (.7s) after the delay "--d" (0s). A word
// too long for its line breaks rather than running out of the card, and a
// narrow card (a tall or square video's) has a smaller title.
inline constexpr std::string_view CARD_BASE_CSS =
    "*{box-sizing:border-box;margin:0;padding:0}\n"
    "html,body{background:transparent}\n"
    "body{color:var(--ink);font-family:var(--font);-webkit-font-smoothing:antialiased;font-variant-numeric:tabular-nums}\n"
    "#card{padding:28px 36px;width:var(--w);overflow-wrap:break-word}\n"
    "h1{font-size:56px;font-weight:700;line-height:1.1;letter-spacing:-.01em;margin-bottom:30px}\n"
    "@media (max-width:860px){h1{font-size:44px;margin-bottom:24px}}\n"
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
static_assert(CARD_BASE_CSS.find(NARROW_CARD_MEDIA) != std::string_view::npos,
              "the base CSS narrows cards at the templates' width");

// Elements with a "data-count" attribute count from "data-from" (0 when
// absent) to it between "data-at" and "data-at" + "data-dur" seconds, and
// extend "duration" to the latest end. A count that rounds to zero shows no
// minus sign.
inline constexpr std::string_view CARD_COUNTER_SCRIPT =
    R"JS((function(){const els=[...document.querySelectorAll('[data-count]')];const fmt=(v,el)=>{const dec=+el.dataset.dec||0;let s=Math.abs(v).toFixed(dec);if(el.dataset.sep){const p=s.split('.');p[0]=p[0].replace(/\B(?=(\d{3})+(?!\d))/g,',');s=p.join('.')}return (v<0&&/[1-9]/.test(s)?'-':'')+(el.dataset.pre||'')+s+(el.dataset.suf||'')};els.forEach(el=>{strov.duration=Math.max(strov.duration,(+el.dataset.at||0)+(+el.dataset.dur||1.2))});strov.onSeek(t=>{els.forEach(el=>{const at=+el.dataset.at||0,dur=+el.dataset.dur||1.2,to=+el.dataset.count,from=+el.dataset.from||0;let k=Math.min(1,Math.max(0,(t-at)/dur));k=1-Math.pow(1-k,3);el.textContent=fmt(from+(to-from)*k,el)})})})();)JS";

// Stops all motion in a card that does not animate.
inline constexpr std::string_view CARD_STILL_CSS =
    "*,*::before,*::after{animation:none!important;transition:none!important}";

// Run in the loaded page: waits for fonts and images, seeks to 0 and answers
// {h: the page height in CSS pixels, secs: the animation length}.
inline constexpr std::string_view CARD_READY_SCRIPT =
    R"JS((async()=>{try{await document.fonts.ready}catch(e){};await Promise.all([...document.images].map(i=>i.decode?i.decode().catch(()=>0):0));if(!window.strov){window.strov={__seek(){},__duration(){return 0}}};strov.__seek(0);const c=document.getElementById('card');const r=c?c.getBoundingClientRect():null;const h=Math.ceil(Math.max(r?r.bottom:0,document.body?document.body.scrollHeight:0,document.documentElement.scrollHeight));return {h:h,secs:strov.__duration()}})())JS";

// The :root rule of the theme: the ink and its muted, line and panel shades,
// the card width "--w" (rounded to whole pixels), the font list and the six
// accent colours of the ink's palette.
std::string card_theme_rule(const CardTheme& theme, float width);

// The document of a card `width` CSS pixels wide drawn in `ink`, with the
// card's font looked up (and perhaps downloaded) for its face rule.
std::string build_card_document(const model::Card& card, float width, model::Rgb ink);

// The same with the theme already made.
std::string build_card_document(const model::Card& card, float width, const CardTheme& theme);

}  // namespace ovrane::cards
