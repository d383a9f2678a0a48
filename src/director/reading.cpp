#include "director/reading.hpp"

#include "director/naming.hpp"
#include "foundation/unicode.hpp"
#include "model/timing.hpp"

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

namespace ovrane::director {

namespace fd = ovrane::foundation;
using model::Element;
using model::TextKind;

namespace {

std::string joined_words(std::string_view text) {
    std::string out;
    for (std::string_view word : fd::split_white_space(text)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

constexpr std::array<std::string_view, 14> kHookWords = {
    "you", "but", "your", "stop", "only", "yours", "never", "wrong", "you're", "secret", "nobody",
    "mistake", "without", "everyone",
};

bool is_hook_word_char(char32_t c) { return c == U'\'' || fd::is_alphabetic(c) || fd::is_numeric(c); }

}  // namespace

std::optional<IndexedText> next_text_item(TextCursor& cursor) {
    while (cursor.next < cursor.elements.size()) {
        const std::size_t index = cursor.next++;
        if (const auto* text = std::get_if<TextKind>(&cursor.elements[index].kind))
            return IndexedText{index, joined_words(text->text)};
    }
    return std::nullopt;
}

std::optional<IndexedText> collect_opening_texts(std::span<const Element> elements) {
    TextCursor cursor{elements};
    std::optional<IndexedText> opening = next_text_item(cursor);
    if (!opening) return std::nullopt;
    const std::vector<model::ElementSlot> slots = model::element_slots(elements);
    while (std::optional<IndexedText> later = next_text_item(cursor)) {
        if (!(slots[later->index].draw_start < 4.0f)) continue;
        opening->text += ' ';
        opening->text += later->text;
    }
    return opening;
}

bool is_hook_line(std::string_view text) {
    if (text.find('?') != std::string_view::npos) return true;
    if (std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
    const std::string lower = fd::to_lower_full(text);
    const std::string_view all(lower);
    std::size_t start = std::string_view::npos;
    auto hook_word_ends_at = [&](std::size_t end) {
        const std::string_view word = all.substr(start, end - start);
        return std::find(kHookWords.begin(), kHookWords.end(), word) != kHookWords.end();
    };
    for (std::size_t pos = 0; pos < all.size();) {
        const std::size_t at = pos;
        const bool in_word = is_hook_word_char(fd::decode_utf8(all, pos));
        if (!in_word && start != std::string_view::npos) {
            if (hook_word_ends_at(at)) return true;
            start = std::string_view::npos;
        } else if (in_word && start == std::string_view::npos) {
            start = at;
        }
    }
    return start != std::string_view::npos && hook_word_ends_at(all.size());
}

std::size_t count_item_words(const Element& element) {
    if (const auto* text = std::get_if<TextKind>(&element.kind)) {
        const std::vector<std::string_view> words = fd::split_white_space(text->text);
        return static_cast<std::size_t>(
            std::count_if(words.begin(), words.end(), [](std::string_view w) { return w != "\u2022"; }));
    }
    if (std::holds_alternative<model::WebKind>(element.kind)) return fd::split_white_space(item_words(element)).size();
    return 0;
}

float reading_secs(std::size_t words) { return static_cast<float>(words) / model::kReadingWordsPerSecond; }

float readable_entrance_share(const Element& element) {
    if (std::holds_alternative<TextKind>(element.kind)) return 1.0f;
    // A card's entrance is half over before its words can be read.
    if (std::holds_alternative<model::WebKind>(element.kind)) return 0.5f;
    return 0.0f;
}

std::optional<float> reading_pause_secs(const Element& element) {
    const float unread = reading_secs(count_item_words(element)) - readable_entrance_share(element) * element.draw_secs;
    if (std::holds_alternative<TextKind>(element.kind)) return std::clamp(unread, 0.5f, 3.0f);
    if (std::holds_alternative<model::WebKind>(element.kind)) return std::clamp(unread, 0.8f, 4.0f);
    return std::nullopt;
}

}  // namespace ovrane::director
