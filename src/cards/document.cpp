#include "cards/document.hpp"

#include "cards/templates.hpp"
#include "foundation/float_text.hpp"
#include "foundation/unicode.hpp"
#include "model/card_templates.hpp"

#include <cmath>

namespace ovrane::cards {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where `needle` (lower-case ASCII) first occurs in `text` at or after `from`,
// comparing ASCII letters without regard to case.
std::size_t find_any_case(std::string_view text, std::string_view needle, std::size_t from = 0) {
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < needle.size() && ascii_lower(text[at + k]) == needle[k]) ++k;
        if (k == needle.size()) return at;
    }
    return std::string_view::npos;
}

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && find_any_case(text.substr(0, prefix.size()), prefix) == 0;
}

// Own HTML that is a page of its own rather than a fragment for the card's division.
bool is_whole_document(std::string_view html) {
    // Only ASCII letters occur in the two openings, and no other letter lower-cases
    // to one of them, so comparing ASCII letters alone is the full lower-case test.
    html = foundation::trim_white_space_start(html);
    return starts_with_any_case(html, "<!doctype") || starts_with_any_case(html, "<html");
}

// The runtime and theme put into a user's own document: after its head tag,
// else in a head of their own right after the html tag, else in front.
std::string inject_into_document(std::string_view html, std::string_view inject) {
    std::string out;
    out.reserve(html.size() + inject.size() + 16);
    if (std::size_t head = find_any_case(html, "<head>"); head != std::string_view::npos) {
        const std::size_t after = head + 6;
        out.append(html.substr(0, after)).append(inject).append(html.substr(after));
        return out;
    }
    if (std::size_t tag = find_any_case(html, "<html"); tag != std::string_view::npos) {
        if (std::size_t end = html.find('>', tag + 5); end != std::string_view::npos) {
            const std::size_t after = end + 1;
            out.append(html.substr(0, after)).append("<head>").append(inject).append("</head>").append(html.substr(after));
            return out;
        }
    }
    out.append(inject).append(html);
    return out;
}

}  // namespace

std::string card_theme_rule(const CardTheme& theme, float width) {
    const std::string r = std::to_string(theme.ink.r), g = std::to_string(theme.ink.g), b = std::to_string(theme.ink.b);
    const std::string rgb = r + "," + g + "," + b;
    std::string rule = ":root{--ink:rgb(" + rgb + ");--muted:rgba(" + rgb + ",.62);--line:rgba(" + rgb +
                       ",.18);--panel:rgba(" + rgb + ",.06);--w:" + foundation::plain_text(std::round(width)) +
                       "px;--font:" + theme.font_family;
    const auto palette = card_palette(theme.ink);
    for (std::size_t n = 0; n < palette.size(); ++n) {
        rule += ";--c" + std::to_string(n + 1) + ":";
        rule += palette[n];
    }
    rule += "}";
    return rule;
}

std::string build_card_document(const model::Card& card, float width, model::Rgb ink) {
    return build_card_document(card, width, card_font_css(ink, card.font));
}

std::string build_card_document(const model::Card& card, float width, const CardTheme& theme) {
    const std::string root = card_theme_rule(theme, width);
    const std::string_view still = card.animate ? std::string_view{} : CARD_STILL_CSS;
    const CardHtml html = card_to_html(card, theme);
    const model::CardTemplate& row = model::card_template_or_html(card.template_key);

    if (row.key == "html" && is_whole_document(html.body)) {
        std::string inject = "<script>";
        inject += CARD_RUNTIME_SCRIPT;
        inject += "</script><style>";
        inject += theme.font_face_css;
        inject += root;
        inject += still;
        inject += "</style>";
        return inject_into_document(html.body, inject);
    }

    std::string doc;
    doc.reserve(CARD_RUNTIME_SCRIPT.size() + CARD_BASE_CSS.size() + CARD_COUNTER_SCRIPT.size() +
                theme.font_face_css.size() + root.size() + html.css.size() + html.body.size() + 256);
    doc += "<!doctype html><html><head><meta charset=\"utf-8\"><script>";
    doc += CARD_RUNTIME_SCRIPT;
    doc += "</script><style>";
    doc += theme.font_face_css;
    doc += root;
    doc += "\n";
    doc += CARD_BASE_CSS;
    doc += html.css;
    doc += still;
    doc += "</style></head><body><div id=\"card\">";
    doc += html.body;
    doc += "</div><script>";
    doc += CARD_COUNTER_SCRIPT;
    doc += "</script></body></html>";
    return doc;
}

}  // namespace ovrane::cards
