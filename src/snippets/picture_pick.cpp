/*
 * Turns a line of text into the name of a built-in drawing. The text is lower-cased and cut into
 * words, which are compared first with the names in the drawing catalogue and then with a table of
 * keywords, and a fixed drawing stands in when both fail. A name typed into a form's picture field
 * goes ahead of all this, provided the catalogue knows it. Both searches stop at the first hit, so
 * the order of the catalogue and of the table is part of the result.
 */
#include "snippets/picture_pick.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "foundation/unicode.hpp"
#include "library/drawing.hpp"

namespace ovrane::snippets {

namespace {

// A row does not own its words: the initializer_list refers to an array that lives as long as the
// constant table it is written in, so copying a row does not copy them.
struct KeywordRow {
    std::string_view drawing;
    std::initializer_list<std::string_view> keywords;
};

// Rows are tried in order, so a word in two rows ("buy", "check") belongs to
// the earlier one.
const std::array<KeywordRow, 39> kKeywords = {{
    {"Coin", {"money", "save", "saving", "savings", "cash", "pay", "paid", "price", "cost", "budget", "salary",
              "earn", "coin"}},
    {"Line graph", {"invest", "investing", "growth", "grow", "increase", "profit", "rise"}},
    {"Clock", {"time", "minute", "hour", "daily", "weekly", "week", "day", "schedule", "late"}},
    {"Light bulb", {"idea", "think", "insight", "discover", "learn", "understand", "tip"}},
    {"Target", {"goal", "target", "aim", "focus", "plan"}},
    {"Trophy", {"win", "winning", "success", "best", "award", "result", "results"}},
    {"Team", {"team", "people", "together", "community", "customers", "users"}},
    {"Person", {"person", "you", "yourself", "someone", "me"}},
    {"Phone", {"phone", "mobile", "app", "call"}},
    {"Laptop", {"computer", "software", "code", "online", "website", "internet", "digital"}},
    {"Envelope", {"email", "message", "letter", "inbox"}},
    {"Padlock", {"secure", "security", "safe", "protect", "privacy", "password"}},
    {"Bar chart", {"data", "numbers", "statistics", "chart", "report"}},
    {"Gear", {"automate", "automatic", "system", "process", "machine", "settings"}},
    {"Magnifier", {"search", "find", "research", "check", "review", "look"}},
    {"Open book", {"book", "read", "study", "school", "lesson", "class"}},
    {"Graduation cap", {"graduate", "degree", "university", "education"}},
    {"House", {"home", "house", "rent", "buy", "family"}},
    {"Airplane", {"travel", "trip", "fly", "flight", "world"}},
    {"Globe", {"global", "country", "countries", "earth", "international"}},
    {"Sun", {"sun", "sunlight", "light", "energy", "solar"}},
    {"Raindrop", {"water", "rain", "drink", "wet"}},
    {"Leaf", {"plant", "plants", "leaf", "leaves", "green", "nature"}},
    {"Tree", {"tree", "forest", "wood"}},
    {"Flower", {"flower", "bloom", "garden", "oxygen", "air"}},
    {"Heart", {"health", "heart", "love", "care", "feel"}},
    {"Brain", {"brain", "mind", "memory", "smart", "remember"}},
    {"Flask", {"science", "experiment", "chemistry", "test"}},
    {"Rocket", {"launch", "start", "fast", "speed", "quick", "begin"}},
    {"Warning sign", {"warning", "danger", "risk", "mistake", "avoid", "stop", "never"}},
    {"Question mark", {"question", "why", "how", "what"}},
    {"Speech bubble", {"talk", "speak", "say", "conversation", "chat"}},
    {"Megaphone", {"announce", "share", "marketing", "advertise", "tell"}},
    {"Shopping cart", {"shop", "store", "sell", "buy", "cart"}},
    {"Gift", {"gift", "free", "bonus", "reward"}},
    {"Calendar", {"calendar", "month", "monthly", "year", "date"}},
    {"Document", {"document", "contract", "form", "paper", "write"}},
    {"Sparkle", {"sugar", "food", "eat", "meal", "cook"}},
    {"Checkmark", {"done", "finish", "complete", "yes", "check"}},
}};

constexpr std::string_view kFallback = "Star";

}  // namespace

std::vector<std::string> lower_case_words(std::string_view text) {
    const std::string lower = foundation::to_lower_full(text);
    std::vector<std::string> words;
    std::string word;
    std::size_t pos = 0;
    while (pos < lower.size()) {
        // decode_utf8 moves pos past the character it reads, which is what ends the loop. An
        // apostrophe or slash cuts too: "don't" gives "don" and "t", "50/30" gives "50" and "30".
        const char32_t c = foundation::decode_utf8(lower, pos);
        if (foundation::is_alphabetic(c) || foundation::is_numeric(c)) {
            foundation::append_utf8(word, c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has unspecified content, so it must be cleared before the next
            // word is appended to it.
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

namespace {

// The whole name or one of its blank-separated parts equals a word of more
// than three bytes.
bool name_matches(std::string_view lower_name, const std::vector<std::string>& words) {
    const auto named = [&](std::string_view word) {
        // Counted in bytes, so a three-letter word with an accented letter can pass. Words such as
        // "sun" are left to the keyword table, which has no minimum length.
        if (word.size() <= 3) return false;
        if (word == lower_name) return true;
        std::string_view rest = lower_name;
        while (true) {
            const std::size_t end = rest.find(' ');
            // With no blank left, end is npos and substr gives the whole rest, so the last part is
            // still compared. "question mark" is tried as "question", then "mark".
            if (rest.substr(0, end) == word) return true;
            if (end == std::string_view::npos) return false;
            rest.remove_prefix(end + 1);
        }
    };
    return std::ranges::any_of(words, named);
}

}  // namespace

std::string pick_drawing_for_text(std::string_view text) {
    const std::vector<std::string> words = lower_case_words(text);
    if (words.empty()) return std::string(kFallback);
    // When the words name several drawings, the one listed first in the catalogue wins, whatever
    // the order of the words.
    for (const library::Drawing& drawing : library::DRAWING_LIBRARY) {
        if (name_matches(foundation::to_lower_full(drawing.name), words)) return std::string(drawing.name);
    }
    // Table order decides here as well. If no drawing name matched, "plan your week" gives Clock
    // through "week", because that row stands before Target with its "plan".
    for (const KeywordRow& row : kKeywords) {
        for (const std::string& word : words) {
            if (std::ranges::find(row.keywords, word) != row.keywords.end()) return std::string(row.drawing);
        }
    }
    return std::string(kFallback);
}

std::string pick_snippet_picture(const FieldValues& values, std::string_view picture_key, std::string_view text) {
    if (!picture_key.empty()) {
        const std::string named = get_field_text(values, picture_key);
        if (!named.empty()) {
            // A name the catalogue does not know is no error: the choice falls to the text, just
            // as with an empty field.
            if (const library::Drawing* drawing = library::find_drawing_any_case(named)) {
                return std::string(drawing->name);
            }
        }
    }
    return pick_drawing_for_text(text);
}

}  // namespace ovrane::snippets
