#pragma once
// Which words of a narration line are on screen at a time t: the line is split
// into words, the words into short chunks, and the clip's length is shared out
// over the words by their length, so captions follow the voice without any
// word timings from the speech engine. Also the choice of key words that the
// Keywords style enlarges.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/element.hpp"

namespace ovrane::render {

// Captions run this far ahead of the voice, so a word is read as it is heard.
inline constexpr float CAPTION_LEAD_SECS = 0.08f;

// The line's words: runs of Unicode white space separate them; leading and
// trailing white space give none.
std::vector<std::string> caption_words(std::string_view line);

// A word's share of the line's time: its characters (code points) plus 1.
std::size_t caption_word_weight(std::string_view word);

// The words in chunks of at most `limit` words. Once a chunk holds at least
// 3 words, a word ending in ! , . ; ? or : closes it early.
std::vector<std::vector<std::string>> caption_chunks(std::span<const std::string> words, std::size_t limit);

// A key-word candidate: its score and its index in the chunk.
struct CaptionKeyword {
    std::size_t score = 0;
    std::size_t index = 0;
    bool operator==(const CaptionKeyword&) const = default;
};

// Walks a chunk's words from the first; `next` is the index of the word the
// following step looks at.
struct CaptionKeywordIter {
    std::span<const std::string> words;
    std::size_t next = 0;
};

// A word's key-word score: 100 when it holds an ASCII digit, 0 for a stop
// word, else its length; punctuation around it (anything but letters,
// numbers, "$" and "%") is not counted.
std::size_t caption_keyword_score(std::string_view word);

// One step: the next word scoring at least 5, or none when the words are
// used up.
std::optional<CaptionKeyword> next_caption_keyword(CaptionKeywordIter& it);

// The indices of the chunk's (at most) two key words: highest score first,
// the later word first among equal scores.
std::vector<std::size_t> caption_keyword_marks(std::span<const std::string> chunk);

// What is on screen at one moment of a voice clip.
struct CaptionMoment {
    std::size_t element_index = 0;  // the speaking element
    std::vector<std::string> chunk;  // the words shown together
    std::size_t word = 0;            // the word being spoken, an index into chunk
    float word_secs = 0.0f;          // seconds since that word began
};

// The chunk and word spoken at t (seconds on the timeline) for chunks of at
// most `chunk_limit` words, or none between clips, before the first and
// after the last, and for a line without words.
std::optional<CaptionMoment> caption_moment(std::span<const model::Element> elements, std::size_t chunk_limit,
                                            float t);

}  // namespace ovrane::render
