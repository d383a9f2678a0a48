/*
 * Estimates when a voice says the words of the items it flows over, by matching each item's words
 * against the text of the line. The schedule of voices splits the elements into runs, each run is
 * searched item by item, and a match's place in the text becomes a time within the clip. Nothing
 * is kept between calls.
 */
#include "director/naming.hpp"

#include "foundation/unicode.hpp"
#include "model/content_match.hpp"
#include "model/timing.hpp"

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <variant>

namespace ovrane::director {

std::string item_words(const model::Element& element) {
    if (const auto* text = std::get_if<model::TextKind>(&element.kind)) return text->text;
    if (const auto* web = std::get_if<model::WebKind>(&element.kind)) {
        const std::string& key = web->card.template_key;
        if (key == "html" || key == "code") return {};
        std::string words;
        for (const auto& [field, value] : web->card.fields) {
            words += value;
            // The break keeps the last word of one value from joining the first word of the next.
            words += '\n';
        }
        return words;
    }
    return {};
}

std::optional<float> find_named_fraction(std::string_view line, std::string_view shown) {
    const std::set<std::string> wanted = model::collect_word_set(shown);
    if (wanted.empty() || line.empty()) return std::nullopt;
    // Half, rounded up: 1 of 1 word, 2 of 3, 2 of 4.
    const std::size_t needed = (wanted.size() + 1) / 2;
    // The words of an item are said together: they are looked for within a
    // stretch of the line not much longer than the item itself.
    const std::size_t stretch = wanted.size() + 2;
    const std::vector<model::PlacedWord> said = model::collect_placed_words(line);
    // Where most of them are said together, and closest: words of the item
    // said in passing elsewhere do not name it.
    std::optional<std::size_t> best;
    std::size_t best_found = 0;
    std::size_t best_span = 0;
    for (std::size_t i = 0; i < said.size(); ++i) {
        if (!wanted.contains(said[i].word)) continue;
        std::set<std::string_view> found;
        std::size_t span = 0;
        // With 4 wanted words the window is 6 entries starting at i, cut short at the line's end.
        for (std::size_t k = i; k < said.size() && k < i + stretch; ++k) {
            // A repeated word neither counts again nor widens the span.
            if (!wanted.contains(said[k].word) || !found.insert(said[k].word).second) continue;
            span = k - i;
        }
        if (found.size() < needed) continue;
        // Strict comparisons leave a full tie with the earliest place.
        if (!best || found.size() > best_found || (found.size() == best_found && span < best_span)) {
            best = i;
            best_found = found.size();
            best_span = span;
        }
    }
    if (!best) return std::nullopt;
    return static_cast<float>(said[*best].at) / static_cast<float>(line.size());
}

std::vector<NamedItem> collect_named_under(std::span<const model::Element> elements, std::size_t voiced,
                                           std::size_t until, float start, float secs) {
    std::vector<NamedItem> out;
    // The caller must pass an item that has narration: it is dereferenced without a test.
    const std::string& line = elements[voiced].narration->text;
    for (std::size_t i = voiced + 1; i < until && i < elements.size(); ++i) {
        const std::optional<float> fraction = find_named_fraction(line, item_words(elements[i]));
        // A voice that starts at 10 s and lasts 8 s, with the words a quarter of the way in, gives
        // 12 s.
        if (fraction) out.push_back(NamedItem{voiced, i, start + secs * *fraction});
    }
    return out;
}

float estimated_speech_secs(std::string_view line) {
    // 13 words come to 5 s, an empty line to 0.
    return static_cast<float>(foundation::split_white_space(line).size()) / 2.6f;
}

std::vector<NamedItem> collect_named_items(std::span<const model::Element> elements) {
    std::vector<NamedItem> out;
    const std::vector<model::NarrationSlot> voices = model::schedule_narration(elements);
    for (std::size_t k = 0; k < voices.size(); ++k) {
        // The last voice has no successor, so its run goes on to the final element.
        const std::size_t until = k + 1 < voices.size() ? voices[k + 1].element_index : elements.size();
        const std::vector<NamedItem> under =
            collect_named_under(elements, voices[k].element_index, until, voices[k].start, voices[k].duration);
        out.insert(out.end(), under.begin(), under.end());
    }
    return out;
}

}  // namespace ovrane::director
