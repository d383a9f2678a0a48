/*
 * Finds the words to show at a moment by turning time into a position measured in word weights.
 * caption_moment picks the narration slot playing then, splits its text into words and chunks, and
 * walks the chunks, taking off each one's weight until the position falls inside one. The weights
 * summed for the whole line and those taken off on the walk must come from the same function, or
 * the captions drift from the clip. The key-word scoring is a separate path that works on a
 * finished chunk and keeps no state beyond its iterator.
 */
#include "render/caption_timing.hpp"

#include <algorithm>
#include <array>

#include "foundation/unicode.hpp"
#include "model/timing.hpp"

namespace ovrane::render {
namespace {

// Common long words that say little on their own; shorter words never reach
// the score limit anyway.
constexpr std::array<std::string_view, 23> STOP_WORDS = {
    "because", "before", "should", "things", "really", "people", "about", "after",
    "again",   "being",  "could",  "every",  "never",  "other",  "their", "there",
    "these",   "thing",  "those",  "where",  "which",  "while",  "would",
};

constexpr std::size_t KEYWORD_MIN_SCORE = 5;
constexpr std::size_t DIGIT_SCORE = 100;

bool closes_chunk(char32_t c) {
    return c == U'!' || c == U',' || c == U'.' || c == U';' || c == U'?' || c == U':';
}

bool counts_in_keyword(char32_t c) {
    return foundation::is_alphabetic(c) || foundation::is_numeric(c) || c == U'$' || c == U'%';
}

// Decodes from the front, since UTF-8 characters differ in length. An empty word gives 0, which
// closes no chunk.
char32_t last_char(std::string_view word) {
    char32_t last = 0;
    for (std::size_t pos = 0; pos < word.size();) last = foundation::decode_utf8(word, pos);
    return last;
}

// The word without the characters at either end that do not count.
std::string_view keyword_core(std::string_view word) {
    // These starting values leave begin past end when no character counts, which gives an empty
    // view. Marks inside the word stay: "(don't!)" becomes "don't".
    std::size_t begin = word.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < word.size();) {
        std::size_t start = pos;
        if (counts_in_keyword(foundation::decode_utf8(word, pos))) {
            begin = std::min(begin, start);
            end = pos;
        }
    }
    return begin < end ? word.substr(begin, end - begin) : std::string_view{};
}

float chunk_weight(const std::vector<std::string>& chunk) {
    std::size_t w = 0;
    for (const std::string& word : chunk) w += caption_word_weight(word);
    return float(w);
}

}  // namespace

std::vector<std::string> caption_words(std::string_view line) {
    std::vector<std::string> words;
    std::string current;
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t start = pos;
        char32_t c = foundation::decode_utf8(line, pos);
        if (foundation::is_white_space(c)) {
            if (!current.empty()) words.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            current.clear();
        } else {
            current.append(line.substr(start, pos - start));
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

std::size_t caption_word_weight(std::string_view word) { return foundation::utf8_length(word) + 1; }

// With a limit of 7, "Well, now we go, then stop." splits after "go,": the comma after "Well,"
// comes too early to close a chunk. A limit of 0 acts like 1, as the word is added before the
// test.
std::vector<std::vector<std::string>> caption_chunks(std::span<const std::string> words, std::size_t limit) {
    std::vector<std::vector<std::string>> chunks;
    std::vector<std::string> current;
    for (const std::string& word : words) {
        current.push_back(word);
        if (current.size() >= limit || (current.size() >= 3 && closes_chunk(last_char(word)))) {
            chunks.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) chunks.push_back(std::move(current));
    return chunks;
}

std::size_t caption_keyword_score(std::string_view word) {
    std::string_view core = keyword_core(word);
    // Digits are looked for before anything else, so "$50" scores 100 although its length is 3.
    if (std::any_of(core.begin(), core.end(), [](char c) { return c >= '0' && c <= '9'; })) return DIGIT_SCORE;
    std::string lower = foundation::to_lower_full(core);
    if (std::find(STOP_WORDS.begin(), STOP_WORDS.end(), lower) != STOP_WORDS.end()) return 0;
    return foundation::utf8_length(core);
}

std::optional<CaptionKeyword> next_caption_keyword(CaptionKeywordIter& it) {
    while (it.next < it.words.size()) {
        std::size_t index = it.next++;
        std::size_t score = caption_keyword_score(it.words[index]);
        if (score >= KEYWORD_MIN_SCORE) return CaptionKeyword{score, index};
    }
    return std::nullopt;
}

// In "about $50 market growth" the scores are 0, 100, 6 and 6, so the marks are 1 and then 3. They
// come in order of rank, not of position.
std::vector<std::size_t> caption_keyword_marks(std::span<const std::string> chunk) {
    std::vector<CaptionKeyword> candidates;
    CaptionKeywordIter it{chunk};
    while (auto next = next_caption_keyword(it)) candidates.push_back(*next);
    std::sort(candidates.begin(), candidates.end(), [](const CaptionKeyword& a, const CaptionKeyword& b) {
        return a.score != b.score ? a.score > b.score : a.index > b.index;
    });
    std::vector<std::size_t> marks;
    for (std::size_t i = 0; i < candidates.size() && i < 2; ++i) marks.push_back(candidates[i].index);
    return marks;
}

std::optional<CaptionMoment> caption_moment(std::span<const model::Element> elements, std::size_t chunk_limit,
                                            float t) {
    const float at = t + CAPTION_LEAD_SECS;
    const std::vector<model::NarrationSlot> slots = model::schedule_narration(elements);
    // The end is exclusive, so where two clips meet the later one is shown.
    auto slot = std::find_if(slots.begin(), slots.end(), [&](const model::NarrationSlot& s) {
        return s.start <= at && at < s.start + s.duration;
    });
    if (slot == slots.end()) return std::nullopt;
    const model::Element& element = elements[slot->element_index];
    if (!element.narration) return std::nullopt;
    std::vector<std::string> words = caption_words(element.narration->text);
    if (words.empty()) return std::nullopt;

    std::vector<std::vector<std::string>> chunks = caption_chunks(words, chunk_limit);
    std::size_t total = 0;
    for (const std::string& w : words) total += caption_word_weight(w);
    // The words are not empty here and each weighs at least 1, so total is above zero. "Hi there"
    // weighs 3 + 6 = 9; in a clip of 1.8 seconds a unit lasts 0.2, and "there" begins after 0.6.
    const float secs_per_unit = slot->duration / float(total);
    float position = (at - slot->start) / secs_per_unit;

    for (std::vector<std::string>& chunk : chunks) {
        const float weight = chunk_weight(chunk);
        if (position < weight) {
            // The last word stands in when rounding keeps the running sum from passing the
            // position.
            std::size_t k = chunk.size() - 1;
            float before = 0.0f;
            float sum = 0.0f;
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                float w = float(caption_word_weight(chunk[i]));
                if (sum + w > position) {
                    k = i;
                    break;
                }
                sum += w;
            }
            for (std::size_t i = 0; i < k; ++i) before += float(caption_word_weight(chunk[i]));
            CaptionMoment moment;
            moment.element_index = slot->element_index;
            moment.chunk = std::move(chunk);
            moment.word = k;
            moment.word_secs = (position - before) * secs_per_unit;
            return moment;
        }
        // From here the position counts from the start of the next chunk.
        position -= weight;
    }
    return std::nullopt;
}

}  // namespace ovrane::render
