#pragma once
// Ready-made items of generated shots: a card, a text with reading-paced
// timing and a built-in drawing, each as a one-item layout leaf.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/options.hpp"
#include "model/shot.hpp"

namespace ovrane::model {

// A card of the named template whose fields are exactly `fields` (the
// template's examples are not kept), in the context's font, at the template's
// width (the free-HTML row's for an unknown name) and 0.55 times as high,
// not rendered yet. An unknown name is kept as the card's template.
LayoutNode build_card_element(SnippetContext& context, std::string_view template_name,
                              std::vector<std::pair<std::string, std::string>> fields);

// A text in the context's font, re-wrapped to the text size on a wide video,
// with the given entrance and timing paced by its number of words.
LayoutNode build_text_element(SnippetContext& context, std::string_view text, Reveal reveal, float size);

// A built-in drawing (the name is not checked) at the given scale.
LayoutNode build_drawing_element(Project& project, std::string_view name, float scale);

}  // namespace ovrane::model
