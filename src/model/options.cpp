/*
 * Translates between option words and the enums behind them. Most options have one word per value
 * in a table that serves both directions: parsing finds the word's index and casts it to the enum,
 * and agent_word indexes the same table with the value. Video shapes differ, as several words name
 * one shape, so they have a table of pairs, a fixed word for output and a parser that also reads
 * lists.
 */
#include "model/options.hpp"

#include "foundation/unicode.hpp"

#include <algorithm>

namespace ovrane::model {

namespace {

// The match is exact, including case, and gives nullopt for an unknown word. The index becomes the
// enum value, so the words must stand in the order of the enum's values, counted from 0.
template <class E, std::size_t N>
std::optional<E> match_word(const std::array<std::string_view, N>& words, std::string_view word) {
    for (std::size_t i = 0; i < N; ++i)
        if (words[i] == word) return static_cast<E>(i);
    return std::nullopt;
}

// "chalk" stands at index 2, so it parses to the Pen with value 2, and agent_word turns that value
// back into "chalk". Reordering the words here without the enum would change the meaning of both
// directions.
constexpr auto kPenWords = per_variant<Pen, std::string_view>({"marker", "pencil", "chalk", "brush_pen", "none"});
constexpr auto kHandLookWords = per_variant<HandLook, std::string_view>({"classic", "gallery", "shaded", "cartoon", "custom"});
constexpr auto kSleeveWords = per_variant<Sleeve, std::string_view>({"blue_shirt", "white_shirt", "suit", "hoodie", "bare_arm"});
constexpr auto kCaptionWords = per_variant<CaptionStyle, std::string_view>({"auto", "karaoke", "pop", "keywords"});
constexpr auto kMotionWords = per_variant<Motion, std::string_view>({"calm", "lively", "bouncy"});
constexpr auto kCameraWords = per_variant<CameraStyle, std::string_view>({"swoop", "smooth", "cut"});
constexpr auto kPacingWords = per_variant<VoicePacing, std::string_view>({"flow", "wait"});
constexpr auto kTextureWords = per_variant<BoardTexture, std::string_view>({"paper", "clean", "chalk"});

struct ShapeWord {
    std::string_view word;
    VideoShape shape;
};
// Words are in lower case because parse_shape lowers its input before comparing. The count must
// equal the number of entries: a larger one would leave blank words at the end, and empty text
// would match them.
constexpr std::array<ShapeWord, 18> kShapeWords = {{
    {"wide", VideoShape::Wide},       {"16:9", VideoShape::Wide},      {"youtube", VideoShape::Wide},
    {"landscape", VideoShape::Wide},  {"horizontal", VideoShape::Wide}, {"tall", VideoShape::Tall},
    {"9:16", VideoShape::Tall},       {"phone", VideoShape::Tall},     {"reels", VideoShape::Tall},
    {"mobile", VideoShape::Tall},     {"tiktok", VideoShape::Tall},    {"shorts", VideoShape::Tall},
    {"portrait", VideoShape::Tall},   {"vertical", VideoShape::Tall},  {"square", VideoShape::Square},
    {"1:1", VideoShape::Square},      {"feed", VideoShape::Square},    {"instagram", VideoShape::Square},
}};

}  // namespace

std::optional<Pen> parse_pen(std::string_view w) { return match_word<Pen>(kPenWords, w); }
std::optional<HandLook> parse_hand_look(std::string_view w) { return match_word<HandLook>(kHandLookWords, w); }
std::optional<Sleeve> parse_sleeve(std::string_view w) { return match_word<Sleeve>(kSleeveWords, w); }
std::optional<CaptionStyle> parse_caption_style(std::string_view w) { return match_word<CaptionStyle>(kCaptionWords, w); }
std::optional<Motion> parse_motion(std::string_view w) { return match_word<Motion>(kMotionWords, w); }
std::optional<CameraStyle> parse_camera_style(std::string_view w) { return match_word<CameraStyle>(kCameraWords, w); }
std::optional<VoicePacing> parse_voice_pacing(std::string_view w) { return match_word<VoicePacing>(kPacingWords, w); }
std::optional<BoardTexture> parse_board_texture(std::string_view w) { return match_word<BoardTexture>(kTextureWords, w); }

// These index the table directly, so the value must be one the enum declares.
std::string_view agent_word(Pen v) { return kPenWords[static_cast<std::size_t>(v)]; }
std::string_view agent_word(HandLook v) { return kHandLookWords[static_cast<std::size_t>(v)]; }
std::string_view agent_word(Sleeve v) { return kSleeveWords[static_cast<std::size_t>(v)]; }
std::string_view agent_word(CaptionStyle v) { return kCaptionWords[static_cast<std::size_t>(v)]; }
std::string_view agent_word(Motion v) { return kMotionWords[static_cast<std::size_t>(v)]; }
std::string_view agent_word(CameraStyle v) { return kCameraWords[static_cast<std::size_t>(v)]; }
std::string_view agent_word(VoicePacing v) { return kPacingWords[static_cast<std::size_t>(v)]; }
std::string_view agent_word(BoardTexture v) { return kTextureWords[static_cast<std::size_t>(v)]; }
// Gives one word per shape out of the several that parse_shape accepts, and parse_shape reads it
// back to the same shape.
std::string_view agent_word(VideoShape v) {
    switch (v) {
    case VideoShape::Wide: return "wide";
    case VideoShape::Tall: return "tall";
    case VideoShape::Square: return "square";
    }
    return "wide";
}

std::optional<VideoShape> parse_shape(std::string_view text) {
    // Unlike the exact option words above, a shape may come with outer white space and in any
    // case: " Reels " gives Tall.
    std::string word = foundation::to_lower_full(foundation::trim_white_space(text));
    for (const auto& w : kShapeWords)
        if (w.word == word) return w.shape;
    return std::nullopt;
}

std::variant<std::vector<VideoShape>, std::string> parse_shape_list(std::string_view text) {
    std::string_view trimmed = foundation::trim_white_space(text);
    // Handled before the split, because "all" stands for three shapes and has no entry in
    // kShapeWords.
    if (foundation::equal_ignoring_ascii_case(trimmed, "all"))
        return std::vector<VideoShape>{VideoShape::Wide, VideoShape::Tall, VideoShape::Square};

    std::vector<VideoShape> shapes;
    std::size_t start = 0;
    // Takes the piece from start up to end and returns a message only when the word is unknown. An
    // empty piece, as between the comma and the space in "wide, tall", is passed over.
    auto flush = [&](std::size_t end) -> std::optional<std::string> {
        if (end > start) {
            std::string_view word = text.substr(start, end - start);
            auto shape = parse_shape(word);
            if (!shape)
                return "Unknown shape '" + std::string(word) +
                       "'. Use wide (16:9), tall (9:16), square (1:1) or all.";
            // A shape named twice, even by different words, is kept once, at its first place.
            if (std::find(shapes.begin(), shapes.end(), *shape) == shapes.end()) shapes.push_back(*shape);
        }
        return std::nullopt;
    };
    // Runs one step past the last character so that the final word is flushed too; the size test
    // comes first, so text[i] is not read there. "tall, 9:16+square" yields Tall, then Tall again,
    // which is dropped, then Square.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '+') {
            if (auto message = flush(i)) return *message;
            start = i + 1;
        }
    }
    // Reached with nothing found when the text is empty or holds only separators.
    if (shapes.empty()) return std::string("Give a shape: wide, tall, square or all.");
    return shapes;
}

// Width comes first, and the shorter side is 1080 in each shape.
std::array<float, 2> shape_frame_size(VideoShape shape) {
    switch (shape) {
    case VideoShape::Wide: return {1920.0f, 1080.0f};
    case VideoShape::Tall: return {1080.0f, 1920.0f};
    case VideoShape::Square: return {1080.0f, 1080.0f};
    }
    return {1920.0f, 1080.0f};
}

}  // namespace ovrane::model
