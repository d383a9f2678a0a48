#pragma once
// Text for the offline speech program, which gets no phonemiser data, only
// lexicon files: numbers, money, times and symbols become English words, and
// every word kept whole is in the voice's lexicon or gets a generated
// pronunciation; other words are read letter by letter.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/guarded.hpp"

namespace ovrane::voice {

// A voice's pronunciation dictionary, shared read-only once built.
struct Lexicon {
    std::unordered_map<std::string, std::string> entries;  // lowercase word -> phonemes separated by spaces
    bool pipe_separated = false;                            // some line used " || " between word and pronunciation
};

// A pronunciation made for a word the lexicon lacks.
struct GeneratedEntry {
    std::string word;  // lowercase
    std::string pronunciation;
    bool operator==(const GeneratedEntry&) const = default;
};

// The process-wide lexicon cache: lexicon file path -> its shared lexicon,
// behind one lock, created on first use and never destroyed. A file is read
// and parsed with the lock released.
using LexiconCache = std::unordered_map<std::string, std::shared_ptr<const Lexicon>>;
struct LexiconCacheSlot {
    platform::Guarded<LexiconCache>& get() const;
    template <class F>
    auto with(F&& f) const {
        return get().with(std::forward<F>(f));
    }
};
inline constexpr LexiconCacheSlot LEXICON_CACHE{};

// One row of the letter-sound table: a letter group and its pronunciation for
// lexicons that are not pipe-separated (a) and for those that are (b).
struct LetterSound {
    std::string_view letters;
    std::string_view a;
    std::string_view b;
};
extern const std::vector<LetterSound> LETTER_SOUNDS;

// The lexicon at the path, parsed once per process and then shared (the
// process-wide LEXICON_CACHE). A missing, unreadable or non-UTF-8 file gives
// the message; nothing is cached then, so the next call tries again. A
// broken cache lock is bypassed.
std::expected<std::shared_ptr<const Lexicon>, std::string> load_lexicon(const std::filesystem::path& path);

// A lexicon from a file's text.
Lexicon parse_lexicon(std::string_view text);

// The entries made during one rewrite, in order, and their words.
struct GeneratedWords {
    std::vector<GeneratedEntry> list;
    std::unordered_set<std::string> words;
};

struct SpeechText {
    std::string text;
    std::vector<GeneratedEntry> generated;
};

// Rewrites a narration text for speaking with the lexicon.
SpeechText normalize_speech_text(std::string_view text, const Lexicon& lexicon);

// The text to put in place of a word; may add one generated entry.
std::string lookup_lexicon(std::string_view word, const Lexicon& lexicon, GeneratedWords& generated);

// English words of a number: 105 "one hundred and five", 21 "twenty one".
std::string number_to_words(std::uint64_t n);

// Words of a number's text (digits with at most one "."); four-digit years
// read as years when allowed (1999 "nineteen ninety nine").
std::string number_text_to_words(std::string_view digits, bool years_allowed);

struct NumberChars {
    std::string digits;      // digits with at most one "."
    std::size_t consumed = 0;  // characters used, thousands commas included
    bool operator==(const NumberChars&) const = default;
};

// Reads a number from a digit onward in a text of code points.
NumberChars read_number_chars(const std::u32string& chars, std::size_t from);

// The words file's lines: "word pronunciation" (or "word || pronunciation"
// for a pipe-separated lexicon), each ending in a line feed.
std::string generated_words_file(const std::vector<GeneratedEntry>& entries, bool pipe_separated);

}  // namespace ovrane::voice
