#pragma once
// Where a voice names the items it talks over. A voice-over line flows over
// the items after its own until the next voiced item; when it says an item's
// words, a viewer expects to see that item. Where in the clip the words fall
// is estimated from where they stand in the line's text.
#include "model/project.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::director {

// One item a voice names: the voiced item, the item named, and when in the
// video the voice says its words.
struct NamedItem {
    std::size_t voice_item = 0;
    std::size_t item = 0;
    float said_at = 0.0f;
    bool operator==(const NamedItem&) const = default;
};

// The words an item shows that a voice can say: a text's words, the field
// values of a card (none for free HTML and code, whose fields are markup),
// nothing for drawings and pictures.
std::string item_words(const model::Element& element);

// Where in `line` the words of `shown` are said, as the fraction of the line
// before them (0 at its start); none when the line does not name them. A line
// names a text when at least half of its longer words (four characters or
// more) come close together in it; where most of them come together, and
// closest, counted from the first of them.
std::optional<float> find_named_fraction(std::string_view line, std::string_view shown);

// The items after `voiced` and before `until` that its line names, for a
// voice of `secs` seconds starting at `start`.
std::vector<NamedItem> collect_named_under(std::span<const model::Element> elements, std::size_t voiced,
                                           std::size_t until, float start, float secs);

// How long a voice takes to say a line before it is recorded: about 2.6
// words a second.
float estimated_speech_secs(std::string_view line);

// Every item named by the voice flowing over it (the items after a voiced
// item, up to the next voiced one), in play order.
std::vector<NamedItem> collect_named_items(std::span<const model::Element> elements);

}  // namespace ovrane::director
