/*
 * Builds the one-element layout leaves that generated shots are put together from. Each builder
 * makes its content, passes it through new_element at position (0, 0), then overwrites the timing
 * on the result and wraps it with leaf. Cards and drawings get fixed timings, while a text's
 * timing comes from its word count.
 */
#include "model/ready_items.hpp"

#include <algorithm>

#include "foundation/unicode.hpp"
#include "foundation/wrap.hpp"
#include "model/card_templates.hpp"
#include "model/new_element.hpp"
#include "model/timing.hpp"

namespace ovrane::model {

namespace {

LayoutNode leaf(Element element) { return LayoutNode{LayoutLeaf{std::move(element)}}; }

std::size_t count_words(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool space = foundation::is_white_space(foundation::decode_utf8(text, pos));
        // Counts only the step from white space into a word, so leading, trailing and repeated
        // spaces add nothing: " a  b " gives 2.
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

// Lines split at line feeds, a carriage return before a line feed dropped,
// no empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into `text`, so its storage must outlive them; "a\r\n\nb\n" gives "a", ""
    // and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

LayoutNode build_card_element(SnippetContext& context, std::string_view template_name,
                              std::vector<std::pair<std::string, std::string>> fields) {
    Card card;
    if (auto from_template = new_card_from_template(template_name)) {
        card = std::move(*from_template);
    } else {
        card.template_key = template_name;
        card.animate = true;
    }
    card.fields.clear();
    // When a key is repeated in `fields`, its last text wins.
    for (auto& [key, text] : fields) card.fields.insert_or_assign(std::move(key), std::move(text));
    card.font = context.font;
    // Looked up before the card is moved into the WebKind below.
    const float width = card_template_or_html(card.template_key).width;
    WebKind web{std::move(card), width, 0.55f * width, -1.0f, 25.0f};
    Element e = new_element(context.project, std::move(web), {0.0f, 0.0f});
    e.pause_secs = 1.2f;
    return leaf(std::move(e));
}

LayoutNode build_text_element(SnippetContext& context, std::string_view text, Reveal reveal, float size) {
    const std::size_t width = size >= 84.0f ? 28 : size >= 56.0f ? 36 : 16;
    std::string shown;
    if (context.project.shape == VideoShape::Wide) {
        bool first = true;
        // Each line is wrapped on its own, so the line breaks already in the text stay.
        for (std::string_view line : split_lines(text)) {
            if (!first) shown += '\n';
            shown += foundation::rewrap_text(line, width);
            first = false;
        }
    } else {
        shown = text;
    }
    Element e = new_element(context.project, TextKind{std::move(shown), size, context.font}, {0.0f, 0.0f});
    const float words = static_cast<float>(count_words(text));
    // Five words draw in 1.4 s; up to two words take the 0.8 s floor, and eleven or more the 3 s
    // cap.
    e.draw_secs = std::clamp(0.28f * words, 0.8f, 3.0f);
    // The pause is the reading time left after drawing, so it needs the clamped draw_secs set
    // first; an empty text still pauses 0.3 s.
    e.pause_secs = std::clamp(words / kReadingWordsPerSecond - e.draw_secs, 0.3f, 1.4f);
    e.reveal = reveal;
    return leaf(std::move(e));
}

LayoutNode build_drawing_element(Project& project, std::string_view name, float scale) {
    Element e = new_element(project, DrawingKind{std::string(name)}, {0.0f, 0.0f});
    e.scale = scale;
    e.draw_secs = 1.8f;
    e.pause_secs = 0.3f;
    return leaf(std::move(e));
}

}  // namespace ovrane::model
