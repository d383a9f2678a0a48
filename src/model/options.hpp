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

// Stored names, in declared order, for every enumeration.
template <class E> struct Vocabulary;

namespace vocabulary_detail {
constexpr std::size_t count_names(std::string_view list) {
    std::size_t n = 1;
    for (char c : list) n += c == ',' ? 1 : 0;
    return n;
}
// Splits "A, B, C" into its names. An empty name (a trailing comma) is no
// constant expression, so the enumeration fails to compile.
template <std::size_t N>
constexpr std::array<std::string_view, N> split_names(std::string_view list) {
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name.empty()) throw "an enumeration lists an empty name";
        names[i] = name;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return names;
}
}  // namespace vocabulary_detail

// Declares an enumeration together with its stored names: each enumerator's
// own name is the name the files hold, so the table cannot miss, add or
// reorder a variant. Renaming an enumerator changes the files it is stored in.
#define OVRANE_STORED_ENUM(E, ...)                                                                  \
    enum class E : std::uint8_t { __VA_ARGS__ };                                                    \
    template <> struct Vocabulary<E> {                                                              \
        static constexpr auto names =                                                               \
            vocabulary_detail::split_names<vocabulary_detail::count_names(#__VA_ARGS__)>(#__VA_ARGS__); \
    }

OVRANE_STORED_ENUM(Reveal, Draw, Typewriter, WordByWord, Cascade, Fade, MoveIn, SlideDown, FromLeft, FromRight,
                   ZoomIn, Pop, Spin, Wipe, Instant, Stages, FromAnchor, Glide, Carry);
OVRANE_STORED_ENUM(Emphasis, None, Pulse, Wiggle, Float, Underline, Circle, Highlight);
OVRANE_STORED_ENUM(Exit, Stay, FadeOut, ShrinkOut, SlideOut, SlideOutRight, SlideOutUp, SlideOutDown,
                   SlideOutUpLeft, SlideOutUpRight, SlideOutDownLeft, SlideOutDownRight, SlideOutAngle,
                   TowardAnchor, Erase);
OVRANE_STORED_ENUM(Pen, Marker, Pencil, Chalk, BrushPen, None);
OVRANE_STORED_ENUM(HandLook, Classic, Asset, Realistic, Cartoon, Photo);
OVRANE_STORED_ENUM(Sleeve, BlueShirt, WhiteShirt, Suit, Hoodie, BareArm);
OVRANE_STORED_ENUM(CaptionStyle, Auto, Karaoke, Pop, Keywords);
OVRANE_STORED_ENUM(Motion, Calm, Lively, Bouncy);
OVRANE_STORED_ENUM(CameraStyle, Swoop, Smooth, Cut);
OVRANE_STORED_ENUM(VoicePacing, Flow, Wait);
OVRANE_STORED_ENUM(BoardTexture, Paper, Clean, Chalk);
OVRANE_STORED_ENUM(VideoShape, Wide, Tall, Square);

#undef OVRANE_STORED_ENUM

template <class E>
constexpr std::string_view stored_name(E value) {
    return Vocabulary<E>::names[static_cast<std::size_t>(value)];
}

template <class E>
constexpr std::size_t variant_count() {
    return Vocabulary<E>::names.size();
}

// A table with one entry per variant of E, in declared order. A table with
// more or fewer entries than E has variants fails to compile.
template <class E, class T, std::size_t N>
constexpr std::array<T, N> per_variant(const T (&entries)[N]) {
    static_assert(N == variant_count<E>(), "a per-variant table needs one entry per variant");
    return std::to_array(entries);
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
