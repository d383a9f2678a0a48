/*
 * Rewrites narration into words that a lexicon-driven speech program can pronounce.
 * normalize_speech_text walks the text once, spelling out amounts, times, ordinals, numbers and
 * symbols, and passes each word to lookup_lexicon. A word the lexicon lacks is split, spelled out
 * or given a pronunciation pieced together from known words and letter sounds; the pieced-together
 * ones are collected and returned with the text, and generated_words_file writes them out as extra
 * lexicon lines. The lexicon must therefore be loaded first, and its pipe_separated flag has to be
 * the one used for that file. Parsed lexicons are shared between threads through a guarded cache.
 */
#include "voice/speech_text.hpp"

#include <array>
#include <charconv>
#include <optional>

#include "foundation/unicode.hpp"
#include "platform/fs.hpp"

namespace ovrane::voice {

namespace fs = std::filesystem;
using foundation::append_utf8;

namespace {

constexpr std::string_view kLexiconMissing = "The voice's dictionary is missing. Reinstall the voice in Voice & music.";
constexpr std::string_view kPipe = " || ";

constexpr std::array<std::string_view, 20> kSmall = {
    "zero",    "one",     "two",       "three",    "four",     "five",    "six",
    "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// The first two places are empty because number_to_words takes everything below 20 from kSmall.
constexpr std::array<std::string_view, 10> kTens = {"",      "",      "twenty",  "thirty", "forty",
                                                    "fifty", "sixty", "seventy", "eighty", "ninety"};

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
// U+00AA is the first letter beyond ASCII, so anything lower that isn't an ASCII letter is ruled
// out without asking the Unicode tables.
bool is_word_letter(char32_t c) { return is_ascii_letter(c) || (c >= 0xAA && foundation::is_letter(c)); }

std::u32string code_points(std::string_view text) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(foundation::decode_utf8(text, pos));
    return out;
}

std::string utf8(std::u32string_view chars) {
    std::string out;
    for (char32_t c : chars) append_utf8(out, c);
    return out;
}

// Gives a value only when the whole text is digits that fit 64 bits. Empty text, a decimal point
// or a number above 18446744073709551615 gives nothing, and callers choose their own fallback.
std::optional<std::uint64_t> parse_u64(std::string_view digits) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Pieces of the text between Unicode white space, joined with single spaces.
std::string collapse_white_space(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    bool gap = false;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = foundation::decode_utf8(text, pos);
        if (foundation::is_white_space(c)) {
            gap = true;
            continue;
        }
        // The space is written only once another character follows, so white space at either end
        // of the text disappears.
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string letter_by_letter(std::u32string_view chars) {
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i > 0) out += ' ';
        append_utf8(out, chars[i]);
    }
    return out;
}

std::string ordinal_of(std::string_view word) {
    static const std::array<std::pair<std::string_view, std::string_view>, 7> kIrregular = {{
        {"one", "first"}, {"two", "second"}, {"three", "third"}, {"five", "fifth"},
        {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}}};
    for (const auto& [cardinal, ordinal] : kIrregular)
        if (word == cardinal) return std::string(ordinal);
    if (word.ends_with('y')) return std::string(word.substr(0, word.size() - 1)) + "ieth";
    return std::string(word) + "th";
}

// Only the last word changes: 21 is "twenty one" and becomes "twenty first", 20 becomes
// "twentieth" and 100 "one hundredth".
std::string ordinal_words(std::uint64_t n) {
    const std::string words = number_to_words(n);
    const std::size_t last = words.rfind(' ');
    if (last == std::string::npos) return ordinal_of(words);
    return words.substr(0, last + 1) + ordinal_of(std::string_view(words).substr(last + 1));
}

// The symbols that are spoken as words or as a pause.
std::optional<std::string_view> symbol_text(char32_t c) {
    switch (c) {
    // A line break becomes a full stop, so that two lines don't run together as one sentence.
    case U'\n': return ". ";
    case U'#': case U'*': case U'<': case U'>': case U'[': case U']': case U'^':
    case U'_': case U'{': case U'}': case U'|': case U'~': case U'\u2022':
        return " ";
    case U'%': return " percent";
    case U'&': return " and ";
    case U'+': return " plus ";
    case U'=': return " equals ";
    case U'@': return " at ";
    default: return std::nullopt;
    }
}

// Drops the IPA primary and secondary stress marks (U+02C8 and U+02CC), then closes up any gap
// left by a mark that stood alone.
std::string without_stress(std::string_view pronunciation) {
    std::string out;
    std::size_t pos = 0;
    while (pos < pronunciation.size()) {
        const char32_t c = foundation::decode_utf8(pronunciation, pos);
        if (c != U'\u02C8' && c != U'\u02CC') append_utf8(out, c);
    }
    return collapse_white_space(out);
}

// The cheapest split of a lowercase ASCII word into lexicon entries and
// letter sounds, as one pronunciation.
std::string segment_pronunciation(std::string_view lower, const Lexicon& lexicon) {
    // The cheapest way to cover the first e letters, for each e from 0 to the word's length.
    // `from` is where the last piece starts, so the whole split can be followed back from the end.
    // The word must be made of a to z only: each of those has a row in LETTER_SOUNDS, which is why
    // every position can be reached.
    struct Best {
        bool set = false;
        double cost = 0.0;
        std::size_t from = 0;
        std::string pronunciation;
    };
    const std::size_t n = lower.size();
    std::vector<Best> best(n + 1);
    best[0].set = true;
    for (std::size_t e = 1; e <= n; ++e) {
        // Pieces are at most 10 letters long, which bounds the work for each position.
        for (std::size_t s = e > 10 ? e - 10 : 0; s < e; ++s) {
            if (!best[s].set) continue;
            const std::string segment(lower.substr(s, e - s));
            std::optional<std::pair<double, std::string>> use;
            if (segment.size() > 1) {
                if (auto it = lexicon.entries.find(segment); it != lexicon.entries.end()) {
                    // Short entries cost more, so that a word isn't chopped into chance fragments:
                    // four letters or more cost 1.0, three cost 1.6 and two cost 2.2. "keyframe"
                    // as "key" and "frame" comes to 2.6, if the lexicon holds both.
                    const double shortfall = segment.size() < 4 ? static_cast<double>(4 - segment.size()) : 0.0;
                    use.emplace(1.0 + 0.6 * shortfall, it->second);
                }
            }
            if (!use) {
                // Reached for single letters and for pieces the lexicon lacks. A pair such as "sh"
                // costs 1.8 against 4.8 for its two letters apart, so the pair is preferred.
                for (const LetterSound& row : LETTER_SOUNDS) {
                    if (row.letters != segment) continue;
                    use.emplace(row.letters.size() == 2 ? 1.8 : 2.4,
                                std::string(lexicon.pipe_separated ? row.b : row.a));
                    break;
                }
            }
            if (!use) continue;
            const double cost = best[s].cost + use->first;
            // On equal cost the split found first stays, which is the one with the longer last
            // piece.
            if (!best[e].set || cost < best[e].cost) best[e] = Best{true, cost, s, std::move(use->second)};
        }
    }
    std::vector<const Best*> path;
    // The path is gathered from the end of the word, so the loop below runs backwards to put the
    // pieces in reading order.
    for (std::size_t e = n; e > 0; e = best[e].from) path.push_back(&best[e]);
    std::string out;
    for (std::size_t k = path.size(); k-- > 0;) {
        const bool first = k + 1 == path.size();
        if (!first) out += ' ';
        // Only the first piece keeps its stress marks; otherwise a word made of several entries
        // would carry several main stresses.
        out += first ? path[k]->pronunciation : without_stress(path[k]->pronunciation);
    }
    return out;
}

}  // namespace

// Two spellings of each sound, for the two lexicon formats: segment_pronunciation uses `b` for a
// pipe-separated lexicon and `a` for the other. They differ where one format writes a single
// symbol and the other two, as for "ch" and "j". Removing a single letter's row would leave words
// with that letter without a complete split.
const std::vector<LetterSound> LETTER_SOUNDS = {
    {"sh", "ʃ", "ʃ"}, {"ch", "ʧ", "t ʃ"}, {"th", "θ", "θ"}, {"ph", "f", "f"},   {"ck", "k", "k"},
    {"ng", "ŋ", "ŋ"}, {"qu", "k w", "k w"}, {"ee", "i", "i"}, {"oo", "u", "u"},  {"a", "æ", "æ"},
    {"b", "b", "b"},  {"c", "k", "k"},     {"d", "d", "d"},   {"e", "ɛ", "ɛ"},   {"f", "f", "f"},
    {"g", "ɡ", "ɡ"},  {"h", "h", "h"},     {"i", "ɪ", "ɪ"},   {"j", "ʤ", "d ʒ"}, {"k", "k", "k"},
    {"l", "l", "l"},  {"m", "m", "m"},     {"n", "n", "n"},   {"o", "ɑ", "ɑ"},   {"p", "p", "p"},
    {"q", "k", "k"},  {"r", "ɹ", "ɹ"},     {"s", "s", "s"},   {"t", "t", "t"},   {"u", "ʌ", "ʌ"},
    {"v", "v", "v"},  {"w", "w", "w"},     {"x", "k s", "k s"}, {"y", "j", "j"}, {"z", "z", "z"},
};

platform::Guarded<LexiconCache>& LexiconCacheSlot::get() const {
    // Made on first use and never destroyed: speech threads may outlive main.
    static auto* cache = new platform::Guarded<LexiconCache>();
    return *cache;
}

// Reads two line formats, "word || sounds" and "word sounds". A single line with the pipes marks
// the whole lexicon as pipe-separated.
Lexicon parse_lexicon(std::string_view text) {
    Lexicon lexicon;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a line break still counts.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || foundation::trim_white_space(line).empty()) continue;
        std::string_view word, pronunciation;
        if (const std::size_t pipe = line.find(kPipe); pipe != std::string_view::npos) {
            word = line.substr(0, pipe);
            pronunciation = line.substr(pipe + kPipe.size());
            lexicon.pipe_separated = true;
        } else {
            const std::size_t space = line.find(' ');
            if (space == std::string_view::npos) continue;
            word = line.substr(0, space);
            pronunciation = line.substr(space + 1);
        }
        // Multi-word entries are skipped, because lookups are made one word at a time.
        if (word.find(' ') != std::string_view::npos) continue;
        // emplace doesn't replace, so the first of several pronunciations for a word is the one
        // kept. Keys are lowercase, and lookups must lowercase their word as well.
        lexicon.entries.emplace(foundation::to_lower_full(word), std::string(foundation::trim_white_space(pronunciation)));
    }
    return lexicon;
}

// The result is shared and constant, so a caller may go on using it whatever happens to the cache.
// A lexicon once loaded stays cached under its path, and a later change to the file isn't noticed
// by this process.
std::expected<std::shared_ptr<const Lexicon>, std::string> load_lexicon(const fs::path& path) {
    const std::string key = path.string();
    auto cached = LEXICON_CACHE.with([&](LexiconCache& cache) -> std::shared_ptr<const Lexicon> {
        auto it = cache.find(key);
        return it == cache.end() ? nullptr : it->second;
    });
    if (cached && *cached) return *cached;

    // The file is read and parsed outside the cache's guard, so other threads aren't held up. Two
    // threads may then load the same file at once; the later one replaces the entry, and both
    // results are valid. A failure isn't cached, so the next call tries again.
    auto bytes = platform::read_file(path);
    if (!bytes || !foundation::is_valid_utf8(*bytes)) return std::unexpected(std::string(kLexiconMissing));
    auto lexicon = std::make_shared<const Lexicon>(parse_lexicon(*bytes));
    LEXICON_CACHE.with([&](LexiconCache& cache) { cache[key] = lexicon; });
    return lexicon;
}

// Calls itself for the part above the scale and for the rest, both smaller than n. 1234 gives "one
// thousand two hundred and thirty four".
std::string number_to_words(std::uint64_t n) {
    if (n < 20) return std::string(kSmall[n]);
    if (n < 100) {
        std::string words(kTens[n / 10]);
        if (n % 10 != 0) (words += ' ') += kSmall[n % 10];
        return words;
    }
    if (n < 1000) {
        std::string words = std::string(kSmall[n / 100]) + " hundred";
        if (n % 100 != 0) words += " and " + number_to_words(n % 100);
        return words;
    }
    // Trillion is the largest scale, so bigger numbers put a longer count in front of it, such as
    // "two thousand trillion".
    std::uint64_t scale = 1'000'000'000'000ULL;
    std::string_view scale_word = "trillion";
    if (n <= 999'999ULL) {
        scale = 1'000;
        scale_word = "thousand";
    } else if (n <= 999'999'999ULL) {
        scale = 1'000'000;
        scale_word = "million";
    } else if (n <= 999'999'999'999ULL) {
        scale = 1'000'000'000;
        scale_word = "billion";
    }
    std::string words = number_to_words(n / scale) + " " + std::string(scale_word);
    const std::uint64_t rest = n % scale;
    // A rest below 100 needs the "and" here, as in "one thousand and five"; from 100 up, the
    // recursive call puts in its own.
    if (rest != 0) words += (rest < 100 ? " and " : " ") + number_to_words(rest);
    return words;
}

std::string number_text_to_words(std::string_view digits, bool years_allowed) {
    if (const std::size_t point = digits.find('.'); point != std::string_view::npos) {
        // Digits after the point are read one at a time, so "3.14" becomes "three point one four"
        // and closing zeros are heard.
        std::string words = number_to_words(parse_u64(digits.substr(0, point)).value_or(0)) + " point";
        for (char c : digits.substr(point + 1)) {
            words += ' ';
            words += kSmall[c >= '0' && c <= '9' ? static_cast<std::size_t>(c - '0') : 0];
        }
        return words;
    }
    const auto n = parse_u64(digits);
    if (!n) {
        // Too long for a number: read digit by digit, each digit as its word
        // (the speech program has no phonemiser to read a bare digit).
        std::string words;
        for (char c : digits) {
            if (!words.empty()) words += ' ';
            words += kSmall[c >= '0' && c <= '9' ? static_cast<std::size_t>(c - '0') : 0];
        }
        return words;
    }
    // Four digits from 1100 to 2099 are read as a year, in two halves: 1900 is "nineteen hundred",
    // 1905 "nineteen oh five" and 2024 "twenty twenty four". 2000 to 2009 are left out and read as
    // plain numbers, so 2005 is "two thousand and five".
    if (years_allowed && digits.size() == 4 && *n >= 1100 && *n <= 2099 && !(*n >= 2000 && *n <= 2009)) {
        const std::uint64_t h = *n / 100, r = *n % 100;
        if (r == 0) return number_to_words(h) + " hundred";
        if (r < 10) return number_to_words(h) + " oh " + number_to_words(r);
        return number_to_words(h) + " " + number_to_words(r);
    }
    return number_to_words(*n);
}

// Collects the digits without their separators and counts the characters used, which differ:
// "1,000" gives "1000" with 5 consumed. The caller must move on by `consumed`, not by the length
// of `digits`.
NumberChars read_number_chars(const std::u32string& chars, std::size_t from) {
    const auto at = [&](std::size_t k) { return k < chars.size() ? chars[k] : U'\0'; };
    NumberChars number;
    bool point = false;
    std::size_t k = from;
    while (k < chars.size()) {
        const char32_t c = chars[k];
        if (is_ascii_digit(c)) {
            number.digits += static_cast<char>(c);
        } else if (c == U',' && is_ascii_digit(at(k + 1)) && is_ascii_digit(at(k + 3))) {
            // a thousands separator
        } else if (c == U'.' && is_ascii_digit(at(k + 1)) && !point) {
            number.digits += '.';
            point = true;
        } else {
            break;
        }
        ++k;
    }
    number.consumed = k - from;
    return number;
}

// Gives the text to put in the word's place, and adds to `generated` when a pronunciation had to
// be made up. A repeated word is found in generated.words at once, so the list holds it once.
std::string lookup_lexicon(std::string_view word, const Lexicon& lexicon, GeneratedWords& generated) {
    const std::string lower = foundation::to_lower_full(word);
    if (lexicon.entries.contains(lower) || generated.words.contains(lower)) return std::string(word);

    const std::u32string chars = code_points(word);
    std::vector<std::u32string_view> parts;
    std::size_t start = 0;
    for (std::size_t k = 1; k < chars.size(); ++k) {
        // A capital after a small letter starts a new part, so "OpenAI" becomes "Open" and "AI".
        // The parts have no such border inside, so the calls below split no further.
        if (foundation::is_uppercase(chars[k]) && foundation::is_lowercase(chars[k - 1])) {
            parts.push_back(std::u32string_view(chars).substr(start, k - start));
            start = k;
        }
    }
    if (!parts.empty()) {
        parts.push_back(std::u32string_view(chars).substr(start));
        std::string out;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (k > 0) out += ' ';
            out += lookup_lexicon(utf8(parts[k]), lexicon, generated);
        }
        return out;
    }

    const auto all = [&](auto predicate) {
        for (char32_t c : chars)
            if (!predicate(c)) return false;
        return true;
    };
    // Short words in capitals are taken as initials and spelled out, but only after the lexicon
    // had its chance above.
    if (word.size() <= 4 && all([](char32_t c) { return foundation::is_letter(c) && foundation::is_uppercase(c); }))
        return letter_by_letter(chars);
    // segment_pronunciation handles ASCII letters only, so a word with an accent or an apostrophe
    // that isn't in the lexicon is spelled out.
    if (chars.size() < 2 || chars.size() > 30 || !all(is_ascii_letter)) return letter_by_letter(chars);

    std::string pronunciation = segment_pronunciation(lower, lexicon);
    generated.list.push_back(GeneratedEntry{lower, std::move(pronunciation)});
    generated.words.insert(lower);
    return std::string(word);
}

SpeechText normalize_speech_text(std::string_view text, const Lexicon& lexicon) {
    const std::u32string c = code_points(text);
    // Past the end this gives NUL, which is neither a digit nor a symbol looked for below, so
    // looking ahead needs no bounds check.
    const auto at = [&](std::size_t k) { return k < c.size() ? c[k] : U'\0'; };
    std::string out;
    out.reserve(text.size() + 16);
    GeneratedWords generated;
    // Words, numbers and amounts that meet without a space between them
    // ("3rdx", "5kg", "mp3") are kept apart, so that the speech program sees
    // each as a word of its own.
    bool after_word = false;
    const auto word_token = [&](const std::string& words) {
        if (after_word) out += ' ';
        out += words;
        after_word = true;
    };

    std::size_t i = 0;
    while (i < c.size()) {
        const char32_t ch = c[i];
        if ((ch == U'$' || ch == U'£' || ch == U'€') && is_ascii_digit(at(i + 1))) {
            const NumberChars amount = read_number_chars(c, i + 1);
            std::string unit = ch == U'$' ? "dollars" : ch == U'£' ? "pounds" : "euros";
            // Drops the "s" for exactly "1": "$1" is "one dollar", while "$1.50" is "one point
            // five zero dollars".
            if (amount.digits == "1") unit.pop_back();
            word_token(number_text_to_words(amount.digits, false) + " " + unit);
            i += 1 + amount.consumed;
            continue;
        }
        if (is_ascii_digit(ch)) {
            const NumberChars number = read_number_chars(c, i);
            const std::size_t j = i + number.consumed;
            // A time such as "3:05" becomes "three oh five" and "3:00" becomes "three o'clock".
            // This comes before the plain number, which would take the 3 alone.
            if (at(j) == U':' && is_ascii_digit(at(j + 1))) {
                const NumberChars minutes = read_number_chars(c, j + 1);
                std::string words = number_to_words(parse_u64(number.digits).value_or(0));
                const auto m = parse_u64(minutes.digits);
                if (!m || *m == 0)
                    words += " o'clock";
                else if (*m < 10)
                    words += " oh " + number_to_words(*m);
                else
                    words += " " + number_to_words(*m);
                word_token(words);
                i = j + 1 + minutes.consumed;
                continue;
            }
            // Both characters must be ASCII before they are narrowed to char. Otherwise U+0173,
            // whose low byte is 0x73, would pass for an "s".
            if (j + 1 < c.size() && c[j] < 0x80 && c[j + 1] < 0x80) {
                std::string suffix{static_cast<char>(c[j]), static_cast<char>(c[j + 1])};
                for (char& s : suffix) s = static_cast<char>(s >= 'A' && s <= 'Z' ? s - 'A' + 'a' : s);
                const char32_t next = at(j + 2);
                // The suffix must end the word: "3rd" is "third", but "3rdx" is read as "three"
                // followed by the word "rdx".
                const bool ends = j + 2 >= c.size() || !(is_ascii_letter(next) || is_ascii_digit(next) ||
                                                         foundation::is_letter(next) || foundation::is_decimal_digit(next));
                if ((suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th") && ends) {
                    word_token(ordinal_words(parse_u64(number.digits).value_or(0)));
                    i = j + 2;
                    continue;
                }
            }
            word_token(number_text_to_words(number.digits, true));
            if (at(j) == U'%') {
                out += " percent";
                i = j + 1;
            } else {
                i = j;
            }
            continue;
        }
        if (is_word_letter(ch)) {
            // An apostrophe belongs to the word only between letters, so "don't" stays whole while
            // a closing quote is left outside.
            std::size_t k = i + 1;
            while (k < c.size() && (is_word_letter(c[k]) || (c[k] == U'\'' && is_word_letter(at(k + 1))))) ++k;
            word_token(lookup_lexicon(utf8(std::u32string_view(c).substr(i, k - i)), lexicon, generated));
            i = k;
            continue;
        }
        if (auto spoken = symbol_text(ch)) {
            out += *spoken;
            // " percent" has no space after it, unlike the other spoken symbols, so a word that
            // follows directly still needs one. A full stop after it stays attached.
            after_word = ch == U'%';
        } else {
            append_utf8(out, ch);
            after_word = false;
        }
        ++i;
    }
    return SpeechText{collapse_white_space(out), std::move(generated.list)};
}

// Writes the line format that parse_lexicon reads. `pipe_separated` must come from the lexicon the
// entries were made with, since their sounds were chosen for that format.
std::string generated_words_file(const std::vector<GeneratedEntry>& entries, bool pipe_separated) {
    std::string out;
    for (const GeneratedEntry& entry : entries) {
        out += entry.word;
        out += pipe_separated ? kPipe : std::string_view(" ");
        out += entry.pronunciation;
        out += '\n';
    }
    return out;
}

}  // namespace ovrane::voice
