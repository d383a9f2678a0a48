#pragma once
// The closed choices of a project and its elements. Each is held as the index
// of its variant in declared order; that order is load-bearing (stored names,
// per-variant tables elsewhere), so never insert or reorder variants.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ovrane::model {

enum class Reveal : std::uint8_t {
    Draw, Typewriter, WordByWord, Cascade, Fade, MoveIn, SlideDown, FromLeft, FromRight,
    ZoomIn, Pop, Spin, Wipe, Instant, Stages, FromAnchor, Glide, Carry,
};
enum class Emphasis : std::uint8_t { None, Pulse, Wiggle, Float, Underline, Circle, Highlight };
enum class Exit : std::uint8_t {
    Stay, FadeOut, ShrinkOut, SlideOut, SlideOutRight, SlideOutUp, SlideOutDown, SlideOutUpLeft,
    SlideOutUpRight, SlideOutDownLeft, SlideOutDownRight, SlideOutAngle, TowardAnchor, Erase,
};
enum class Pen : std::uint8_t { Marker, Pencil, Chalk, BrushPen, None };
enum class HandLook : std::uint8_t { Classic, Asset, Realistic, Cartoon, Photo };
enum class Sleeve : std::uint8_t { BlueShirt, WhiteShirt, Suit, Hoodie, BareArm };
enum class CaptionStyle : std::uint8_t { Auto, Karaoke, Pop, Keywords };
enum class Motion : std::uint8_t { Calm, Lively, Bouncy };
enum class CameraStyle : std::uint8_t { Swoop, Smooth, Cut };
enum class VoicePacing : std::uint8_t { Flow, Wait };
enum class BoardTexture : std::uint8_t { Paper, Clean, Chalk };
enum class VideoShape : std::uint8_t { Wide, Tall, Square };

// Stored names, in declared order, for every enumeration.
template <class E> struct Vocabulary;

#define OVRANE_VOCABULARY(E, ...)                                                  \
    template <> struct Vocabulary<E> {                                             \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__});                         \
    }

OVRANE_VOCABULARY(Reveal, "Draw", "Typewriter", "WordByWord", "Cascade", "Fade",
                  "MoveIn", "SlideDown", "FromLeft", "FromRight", "ZoomIn", "Pop", "Spin", "Wipe",
                  "Instant", "Stages", "FromAnchor", "Glide", "Carry");
OVRANE_VOCABULARY(Emphasis, "None", "Pulse", "Wiggle", "Float", "Underline", "Circle",
                  "Highlight");
OVRANE_VOCABULARY(Exit, "Stay", "FadeOut", "ShrinkOut", "SlideOut", "SlideOutRight",
                  "SlideOutUp", "SlideOutDown", "SlideOutUpLeft", "SlideOutUpRight", "SlideOutDownLeft",
                  "SlideOutDownRight", "SlideOutAngle", "TowardAnchor", "Erase");
OVRANE_VOCABULARY(Pen, "Marker", "Pencil", "Chalk", "BrushPen", "None");
OVRANE_VOCABULARY(HandLook, "Classic", "Asset", "Realistic", "Cartoon", "Photo");
OVRANE_VOCABULARY(Sleeve, "BlueShirt", "WhiteShirt", "Suit", "Hoodie", "BareArm");
OVRANE_VOCABULARY(CaptionStyle, "Auto", "Karaoke", "Pop", "Keywords");
OVRANE_VOCABULARY(Motion, "Calm", "Lively", "Bouncy");
OVRANE_VOCABULARY(CameraStyle, "Swoop", "Smooth", "Cut");
OVRANE_VOCABULARY(VoicePacing, "Flow", "Wait");
OVRANE_VOCABULARY(BoardTexture, "Paper", "Clean", "Chalk");
OVRANE_VOCABULARY(VideoShape, "Wide", "Tall", "Square");

#undef OVRANE_VOCABULARY

template <class E>
constexpr std::string_view stored_name(E value) {
    return Vocabulary<E>::names[static_cast<std::size_t>(value)];
}

template <class E>
constexpr std::size_t variant_count() {
    return Vocabulary<E>::names.size();
}

// The variant whose stored name is exactly `name` (case-sensitive).
template <class E>
std::optional<E> from_stored_name(std::string_view name) {
    const auto& names = Vocabulary<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

// Agent words of the project-level options: exact, case-sensitive matches.
std::optional<Pen> parse_pen(std::string_view word);
std::optional<HandLook> parse_hand_look(std::string_view word);
std::optional<Sleeve> parse_sleeve(std::string_view word);
std::optional<CaptionStyle> parse_caption_style(std::string_view word);
std::optional<Motion> parse_motion(std::string_view word);
std::optional<CameraStyle> parse_camera_style(std::string_view word);
std::optional<VoicePacing> parse_voice_pacing(std::string_view word);
std::optional<BoardTexture> parse_board_texture(std::string_view word);

// The agent word of each variant (the first word for shapes).
std::string_view agent_word(Pen v);
std::string_view agent_word(HandLook v);
std::string_view agent_word(Sleeve v);
std::string_view agent_word(CaptionStyle v);
std::string_view agent_word(Motion v);
std::string_view agent_word(CameraStyle v);
std::string_view agent_word(VoicePacing v);
std::string_view agent_word(BoardTexture v);
std::string_view agent_word(VideoShape v);

// Shape words: trimmed and lower-cased before matching ("Portrait ", "16:9").
std::optional<VideoShape> parse_shape(std::string_view text);
// "all", or words separated by blanks, commas and plus signs; repeats dropped.
// Returns the shapes in order of first mention, or a message for the user.
std::variant<std::vector<VideoShape>, std::string> parse_shape_list(std::string_view text);

// The frame of a shape in board units.
std::array<float, 2> shape_frame_size(VideoShape shape);

}  // namespace ovrane::model
