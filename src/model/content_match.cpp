/*
 * Compares what two board items show and cuts text into words for counting. One scanner,
 * `for_each_word`, feeds the word set, the sorted word list and the placed words, so all three
 * agree on what a word is. Whole text items are compared by `same_words` instead, which splits at
 * white space alone, so case, punctuation and short words count there. Nothing is kept between
 * calls.
 */
#include "model/content_match.hpp"

#include "foundation/unicode.hpp"
#include "platform/fnv1a.hpp"

#include <algorithm>
#include <variant>

namespace ovrane::model {

namespace {

// Text is mostly ASCII; these answer ASCII characters without a table lookup
// and agree with the Unicode properties for them.
bool white_space_at(std::string_view text, std::size_t& pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        ++pos;
        // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and
        // carriage return.
        return byte == ' ' || (byte >= '\t' && byte <= '\r');
    }
    return foundation::is_white_space(foundation::decode_utf8(text, pos));
}

// Whether the character at `pos` is a letter or digit; advances past it and
// tells whether it was ASCII.
bool word_char_at(std::string_view text, std::size_t& pos, bool& ascii) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        ++pos;
        ascii = true;
        // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 0x61. The
        // neighbours stay out, as '@' becomes 0x60 and '[' becomes 0x7B, just outside 'a' to 'z'.
        return (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z');
    }
    ascii = false;
    const char32_t c = foundation::decode_utf8(text, pos);
    return foundation::is_alphabetic(c) || foundation::is_numeric(c);
}

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        std::size_t after = pos;
        // The probe moves `after`, not `pos`, so `pos` stays on the first character that is not
        // white space.
        if (!white_space_at(text, after)) break;
        pos = after;
    }
    return pos;
}

// Whether two texts have the same words in the same order, words being the
// pieces between runs of white space, compared byte for byte. Walks both texts
// once, character by character, so that differing texts part early.
bool same_words(std::string_view a, std::string_view b) {
    std::size_t i = skip_white_space(a, 0);
    std::size_t j = skip_white_space(b, 0);
    while (i < a.size() && j < b.size()) {
        std::size_t next_i = i;
        std::size_t next_j = j;
        const bool space_a = white_space_at(a, next_i);
        const bool space_b = white_space_at(b, next_j);
        if (space_a != space_b) return false;
        if (space_a) {
            i = skip_white_space(a, next_i);
            j = skip_white_space(b, next_j);
            // Here one text has ended and the other has another word. If both have ended, the loop
            // stops and the texts match.
            if ((i == a.size()) != (j == b.size())) return false;
            continue;
        }
        // Characters of different byte lengths differ, and equal lengths let one loop step through
        // both.
        if (next_i - i != next_j - j) return false;
        for (; i < next_i; ++i, ++j)
            if (a[i] != b[j]) return false;
    }
    // One text may still have trailing white space: "a b " equals "a b", while "ab" against "abc"
    // fails because the 'c' remains.
    return skip_white_space(a, i) == a.size() && skip_white_space(b, j) == b.size();
}

// Calls `emit` with the byte offset and the lower-cased text of every word of
// four characters or more.
template <class Emit>
void for_each_word(std::string_view text, Emit emit) {
    std::size_t pos = 0;
    std::size_t start = 0;
    std::size_t chars = 0;
    bool all_ascii = true;
    auto flush = [&](std::size_t end) {
        // Counts characters, not bytes: "été" takes five bytes but has three characters, so it is
        // dropped.
        if (chars >= 4) {
            const std::string_view piece = text.substr(start, end - start);
            if (all_ascii) {
                std::string word(piece);
                for (char& c : word)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                emit(start, std::move(word));
            } else {
                // `start` stays an offset into the original text, whatever length the lower-cased
                // word has.
                emit(start, foundation::to_lower_full(piece));
            }
        }
        chars = 0;
        all_ascii = true;
    };
    while (pos < text.size()) {
        const std::size_t here = pos;
        bool ascii = true;
        if (word_char_at(text, pos, ascii)) {
            if (chars == 0) start = here;
            ++chars;
            all_ascii = all_ascii && ascii;
        } else {
            // `pos` is already past the separator, so the word ends at `here`.
            flush(here);
        }
    }
    // A word that runs to the end of the text has no separator to flush it.
    flush(pos);
}

}  // namespace

bool same_element_content(const Element& a, const Element& b) {
    return std::visit(
        [&](const auto& ka) -> bool {
            using K = std::decay_t<decltype(ka)>;
            // Null when b is of another kind. Size, font and the other fields of the element play
            // no part in the match.
            const K* kb = std::get_if<K>(&b.kind);
            if (!kb) return false;
            if constexpr (std::is_same_v<K, DrawingKind>) return ka.name == kb->name;
            else if constexpr (std::is_same_v<K, TextKind>) return same_words(ka.text, kb->text);
            else if constexpr (std::is_same_v<K, ImageKind> || std::is_same_v<K, VectorKind>)
                return ka.path == kb->path;
            else return false;
        },
        a.kind);
}

std::size_t count_shared_words(const Element& a, const Element& b) {
    const auto* ta = std::get_if<TextKind>(&a.kind);
    const auto* tb = std::get_if<TextKind>(&b.kind);
    if (!ta || !tb) return 0;
    return count_common_words(collect_word_list(ta->text), collect_word_list(tb->text));
}

std::set<std::string> collect_word_set(std::string_view text) {
    std::set<std::string> out;
    for_each_word(text, [&](std::size_t, std::string&& w) { out.insert(std::move(w)); });
    return out;
}

WordList collect_word_list(std::string_view text) {
    WordList out;
    out.words.reserve(8);
    for_each_word(text, [&](std::size_t, std::string&& w) {
        const std::uint64_t hash = platform::fnv1a_64(w);
        out.words.emplace_back(hash, std::move(w));
    });
    // `unique` drops only adjacent equals, so the sort must come first. Different words with the
    // same hash stay apart, since the word is part of the pair.
    std::sort(out.words.begin(), out.words.end());
    out.words.erase(std::unique(out.words.begin(), out.words.end()), out.words.end());
    return out;
}

std::vector<PlacedWord> collect_placed_words(std::string_view text) {
    std::vector<PlacedWord> out;
    for_each_word(text, [&](std::size_t at, std::string&& w) { out.push_back(PlacedWord{at, std::move(w)}); });
    return out;
}

// Walks both lists once, which relies on the order and lack of repeats from `collect_word_list`.
// With hashes 3, 5, 9 against 5, 9, the 3 is passed over and two matches are counted.
std::size_t count_common_words(const WordList& a, const WordList& b) {
    std::size_t shared = 0;
    auto i = a.words.begin();
    auto j = b.words.begin();
    while (i != a.words.end() && j != b.words.end()) {
        if (*i == *j) {
            ++shared;
            ++i;
            ++j;
        } else if (*i < *j) {
            ++i;
        } else {
            ++j;
        }
    }
    return shared;
}

}  // namespace ovrane::model
