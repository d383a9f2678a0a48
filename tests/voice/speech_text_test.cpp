/*
 * Checks how text becomes words a voice can pronounce, using small lexicons written as literal
 * lines. parse_lexicon turns the lines into a Lexicon, which normalize_speech_text and
 * lookup_lexicon consult; words it lacks come back as generated entries, and generated_words_file
 * writes those as lexicon lines. The last test loads lexicons from disk, where a loaded one is
 * kept, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/audio_support.hpp"
#include "voice/speech_text.hpp"

namespace ovrane::voice {
namespace {

using namespace ovrane::audio_testing;

// Must go on lacking chip, ai and and: GeneratedEntries expects just these three to be generated
// from its sentence.
Lexicon small_lexicon() {
    return parse_lexicon("the ð ə\nfloor f l ɔ ɹ\nphone f oʊ n\ndon't d oʊ n t\ndon d ɑ n\nt t i\nyou j u\ntube t u b\n"
                         "hello h ə l oʊ\nrdx ɑ ɹ d i ɛ k s\nmp ɛ m p i\n");
}

TEST(SpeechText, Rewrites) {
    const Lexicon lexicon = small_lexicon();
    struct Case {
        const char* text;
        const char* spoken;
    };
    // A currency sign is read only right before its digits. Four digits may be read in pairs (1905
    // is nineteen oh five), yet 1066 and 2005 are read as plain numbers. An ordinal ending need
    // not match its digit, but no letter may follow it: 3th is third, 3rdx is three rdx.
    // Twenty-five digits are too many for 64 bits and are spoken one by one.
    const Case cases[] = {
        {"$1", "one dollar"},
        {"£2.50", "two point five zero pounds"},
        {"€1", "one euro"},
        {"$5 and €1,000", "five dollars and one thousand euros"},
        {"5$", "five$"},
        {"$ 5", "$ five"},
        {"1,000", "one thousand"},
        {"1,200", "twelve hundred"},
        {"1200", "twelve hundred"},
        {"2005", "two thousand and five"},
        {"2010", "twenty ten"},
        {"1066", "one thousand and sixty six"},
        {"1905 1900 1999", "nineteen oh five nineteen hundred nineteen ninety nine"},
        {"21st, 22ND and 100th", "twenty first, twenty second and one hundredth"},
        {"3th 12th 40th 1st", "third twelfth fortieth first"},
        {"3rd-floor", "third-floor"},
        {"3rd floor", "third floor"},
        {"3rdx", "three rdx"},
        {"mp3", "mp three"},
        {"50%", "fifty percent"},
        {" % ", "percent"},
        {"-5", "-five"},
        {"3.14", "three point one four"},
        {"Stop at 5.", "Stop at five."},
        {"10:00 9:05 14:30", "ten o'clock nine oh five fourteen thirty"},
        {"hello\nthe floor", "hello. the floor"},
        {"don't", "don't"},
        {"don\u2019t", "don\u2019t"},
        {"1234567890123456789012345", "one two three four five six seven eight nine zero one two three four five six "
                                      "seven eight nine zero one two three four five"},
        {"1234567890123456789012345.5", "zero point five"},
        {"AI", "A I"},
        {"NASA", "N A S A"},
        {"YouTube", "You Tube"},
        {"iPhone", "i Phone"},
        {"a & b = c + d @ e", "a and b equals c plus d at e"},
        {"#1 * <tag> [x] {y} a|b ~ \u2022 _", "one tag x y a b"},
        {"  lots \t of\r\n space  ", "lots of . space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalize_speech_text(c.text, lexicon).text, c.spoken);
    }
}

TEST(SpeechText, GeneratedEntries) {
    const Lexicon lexicon = small_lexicon();
    // One entry per missing word, however often and however cased it comes.
    const SpeechText once = normalize_speech_text("Chip chip CHIP hello, Ai and AI.", lexicon);
    EXPECT_EQ(once.text, "Chip chip CHIP hello, Ai and AI.");  // "AI" has its entry by then
    EXPECT_EQ(once.generated, (std::vector<GeneratedEntry>{{"chip", "ʧ ɪ p"}, {"ai", "æ ɪ"}, {"and", "æ n d"}}));

    // The cheapest segmentation; stress marks stay only on the first segment.
    struct Case {
        const char* lexicon;
        const char* word;
        const char* pronunciation;
    };
    // With ip in the lexicon, chip is ch plus ip: the entry's stress mark goes and its double
    // space closes up, giving ʧ ɪ p. With chi there, chi is the first segment and keeps its mark.
    const Case cases[] = {
        {"", "chip", "ʧ ɪ p"},
        {"x || y\n", "chip", "t ʃ ɪ p"},  // a pipe-separated lexicon takes the other column
        {"ip ˈɪ  p\n", "chip", "ʧ ɪ p"},
        {"chi ˈk aɪ\n", "chip", "ˈk aɪ p"},
        {"", "judge", "ʤ ʌ d ɡ ɛ"},
        {"", "thequick", "θ ɛ k w ɪ k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lexicon) + c.word);
        GeneratedWords generated;
        EXPECT_EQ(lookup_lexicon(c.word, parse_lexicon(c.lexicon), generated), c.word);
        EXPECT_EQ(generated.list, (std::vector<GeneratedEntry>{{c.word, c.pronunciation}}));
    }
    // Words that are not segmented are read letter by letter.
    GeneratedWords none;
    EXPECT_EQ(lookup_lexicon("x", lexicon, none), "x");
    // Letters are split by character, not byte: é takes two bytes in UTF-8 and stays whole.
    EXPECT_EQ(lookup_lexicon("café", lexicon, none), "c a f é");
    EXPECT_EQ(lookup_lexicon("o'er", lexicon, none), "o ' e r");
    EXPECT_EQ(lookup_lexicon(std::string(31, 'a'), lexicon, none).size(), 61u);
    EXPECT_TRUE(none.list.empty());
    EXPECT_EQ(generated_words_file({{"chip", "ʧ ɪ p"}, {"ai", "æ ɪ"}}, false), "chip ʧ ɪ p\nai æ ɪ\n");
    EXPECT_EQ(generated_words_file({{"chip", "t ʃ ɪ p"}}, true), "chip || t ʃ ɪ p\n");
}

TEST(SpeechText, Numbers) {
    // Groups of three digits are read from the top, with "and" before a last part under a hundred:
    // 1005 has no hundreds and still gives one thousand and five. Empty groups are silent, as in
    // two million.
    const std::pair<std::uint64_t, const char*> words[] = {
        {0, "zero"},
        {19, "nineteen"},
        {20, "twenty"},
        {21, "twenty one"},
        {105, "one hundred and five"},
        {1005, "one thousand and five"},
        {1234, "one thousand two hundred and thirty four"},
        {2'000'000, "two million"},
        {1'000'000'000'000'000ULL, "one thousand trillion"},
        {999'999'999'999ULL, "nine hundred and ninety nine billion nine hundred and ninety nine million nine hundred "
                             "and ninety nine thousand nine hundred and ninety nine"},
    };
    for (const auto& [n, text] : words) EXPECT_EQ(number_to_words(n), text) << n;
    EXPECT_EQ(number_text_to_words("1999", false), "one thousand nine hundred and ninety nine");
    EXPECT_EQ(number_text_to_words("1.50", true), "one point five zero");
    EXPECT_EQ(number_text_to_words(".5", true), "zero point five");

    // Each result holds the digits without commas and the count of characters read. A comma needs
    // three digits after it and a point at least one: "1,000." reads 5 characters and leaves the
    // full stop, "1,2" stops after the 1.
    const std::pair<const char32_t*, NumberChars> reads[] = {
        {U"1,000.", {"1000", 5}},
        {U"5.", {"5", 1}},
        {U"3.14.15", {"3.14", 4}},
        {U"1,2", {"1", 1}},
        {U"1,234,567x", {"1234567", 9}},
        {U"12:30", {"12", 2}},
    };
    for (const auto& [text, read] : reads) EXPECT_EQ(read_number_chars(text, 0), read);
}

TEST(Lexicon, Lines) {
    const Lexicon plain = parse_lexicon(
        "# a comment\r\n"
        "Hello h ə l oʊ\r\n"
        "\n"
        "   \t \n"
        "hello h ɛ l oʊ\n"  // the first entry wins
        "world    w ɜ ɹ l d   \n"
        "nospace\n"
        "new york || n uː j ɔː k\n"  // a word holding a space
        "new york n uː\n"            // the rest is the pronunciation
        " lead l i d");
    // Lines split at the first space, so new gets york n uː and a line starting with a space has
    // an empty word. The line with the pipes adds no entry here but still sets pipe_separated.
    EXPECT_EQ(plain.entries, (std::unordered_map<std::string, std::string>{
                                 {"hello", "h ə l oʊ"}, {"world", "w ɜ ɹ l d"}, {"new", "york n uː"}, {"", "lead l i d"}}));
    EXPECT_TRUE(plain.pipe_separated);  // a " || " line was met
    EXPECT_FALSE(parse_lexicon("a ə\n").pipe_separated);
    EXPECT_EQ(parse_lexicon("ÉCOLE || e k ɔ l\n").entries.at("école"), "e k ɔ l");
}

TEST(Lexicon, LoadedOnceAndRetriedAfterAnError) {
    const fs::path dir = scratch_dir("lexicons");
    const std::string missing = "The voice's dictionary is missing. Reinstall the voice in Voice & music.";
    EXPECT_EQ(load_lexicon(dir / "none.txt").error(), missing);
    spit(dir / "bad.txt", "caf\xe9 k a f e\n");
    // The byte e9 is not valid UTF-8 here, and such a file gives the same message as a missing
    // one.
    EXPECT_EQ(load_lexicon(dir / "bad.txt").error(), missing);
    spit(dir / "bad.txt", "café k a f e\n");
    auto fixed = load_lexicon(dir / "bad.txt");
    ASSERT_TRUE(fixed) << fixed.error();
    EXPECT_EQ((*fixed)->entries.at("café"), "k a f e");
    spit(dir / "bad.txt", "changed c\n");  // a loaded lexicon is kept for the process
    // Compares addresses: both results must point at the same Lexicon, so the changed file was not
    // parsed.
    EXPECT_EQ(load_lexicon(dir / "bad.txt")->get(), fixed->get());
}

}  // namespace
}  // namespace ovrane::voice
