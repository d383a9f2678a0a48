/*
 * Translates entrances, emphases and exits to the words agents use, to labels for people, and from
 * words back to variants. Each table is indexed by the variant's numeric value, so agent_word and
 * agent_label are plain lookups, while the parse functions search the word table and turn the
 * position found back into a variant. The order of the entries therefore carries the meaning: a
 * new variant needs its word and its label at the same position as in the enum.
 */
#include "model/agent_words.hpp"

namespace ovrane::model {

namespace {

// A word need not echo its variant's name: "from_bottom" stands for Reveal::MoveIn and "from_top"
// for Reveal::SlideDown. Swapping two entries would silently change what both words mean, for
// reading and writing alike.
constexpr auto kRevealWords = per_variant<Reveal, std::string_view>({
    "draw", "typewriter", "word_by_word", "cascade", "fade", "from_bottom", "from_top", "from_left", "from_right",
    "zoom_in", "pop", "spin", "wipe", "instant", "stages", "from_anchor", "glide", "carry",
});
constexpr auto kEmphasisWords = per_variant<Emphasis, std::string_view>({
    "none", "pulse", "wiggle", "float", "underline", "circle", "highlight",
});
constexpr auto kExitWords = per_variant<Exit, std::string_view>({
    "stay", "fade_out", "shrink_out", "slide_out_left", "slide_out_right", "slide_out_up", "slide_out_down",
    "slide_out_up_left", "slide_out_up_right", "slide_out_down_left", "slide_out_down_right", "slide_out_angle",
    "toward_anchor", "erase",
});

// Same order as kRevealWords: entry 3 is "cascade" there and "Letters rise in" here.
constexpr auto kRevealLabels = per_variant<Reveal, std::string_view>({
    "Draw by hand",
    "Typewriter (letter by letter)",
    "Word by word",
    "Letters rise in",
    "Fade in",
    "Slide in from the bottom",
    "Slide in from the top",
    "Slide in from the left",
    "Slide in from the right",
    "Zoom in",
    "Pop (bouncy)",
    "Spin in",
    "Wipe across",
    "Appear at once",
    "Paint in stages (one colour, sketch, grey, full colour)",
    "Slide in from the anchor side",
    "Glide from the last item like it",
    "Carried in by the hand",
});
constexpr auto kEmphasisLabels = per_variant<Emphasis, std::string_view>({
    "None", "Pulse", "Wiggle", "Gentle float", "Hand-drawn underline", "Hand-drawn circle", "Marker highlight",
});
// Same order as kExitWords; the last entry, "Wipe away", is the exit "erase", not the entrance
// "wipe".
constexpr auto kExitLabels = per_variant<Exit, std::string_view>({
    "Stay on the board",
    "Fade out",
    "Shrink away",
    "Slide out to the left",
    "Slide out to the right",
    "Slide out to the top",
    "Slide out to the bottom",
    "Slide out to the top left",
    "Slide out to the top right",
    "Slide out to the bottom left",
    "Slide out to the bottom right",
    "Slide out at any angle",
    "Slide out toward the anchor side",
    "Wipe away",
});

// E can't be deduced from the arguments, so callers name it. The position is the variant's value:
// "pop" is found at 10 in kRevealWords and becomes the Reveal numbered 10. Unknown and empty words
// give nothing.
template <class E, std::size_t N>
std::optional<E> find_word(const std::array<std::string_view, N>& words, std::string_view word) {
    for (std::size_t i = 0; i < N; ++i)
        if (words[i] == word) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

// The index isn't checked, so `v` must be a declared variant. The views point at string literals
// and stay valid for the whole run.
std::string_view agent_word(Reveal v) { return kRevealWords[static_cast<std::size_t>(v)]; }
std::string_view agent_word(Emphasis v) { return kEmphasisWords[static_cast<std::size_t>(v)]; }
std::string_view agent_word(Exit v) { return kExitWords[static_cast<std::size_t>(v)]; }

std::string_view agent_label(Reveal v) { return kRevealLabels[static_cast<std::size_t>(v)]; }
std::string_view agent_label(Emphasis v) { return kEmphasisLabels[static_cast<std::size_t>(v)]; }
std::string_view agent_label(Exit v) { return kExitLabels[static_cast<std::size_t>(v)]; }

// Reads back what agent_word gives, as no word occurs twice in a table. Labels aren't accepted:
// "Pop (bouncy)" gives nothing.
std::optional<Reveal> parse_reveal_word(std::string_view word) { return find_word<Reveal>(kRevealWords, word); }
std::optional<Emphasis> parse_emphasis_word(std::string_view word) { return find_word<Emphasis>(kEmphasisWords, word); }
std::optional<Exit> parse_exit_word(std::string_view word) { return find_word<Exit>(kExitWords, word); }

}  // namespace ovrane::model
