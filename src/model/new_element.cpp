/*
 * Builds a board item from a kind and a position. The kind decides the entrance, the drawing time
 * and the colours; where it sets no colour, the ink is chosen by the brightness of the project's
 * background. The remaining fields start with the same values for every kind.
 */
#include "model/new_element.hpp"

#include <algorithm>

#include "foundation/unicode.hpp"
#include "model/item_ids.hpp"

namespace ovrane::model {

namespace {

constexpr Rgb kDarkInk{34, 34, 40};
constexpr Rgb kLightInk{245, 245, 240};
constexpr Rgb kPictureInk{70, 110, 190};
constexpr Rgb kDrawingFill{255, 196, 61};

struct KindDefaults {
    Reveal reveal = Reveal::Draw;
    float draw_secs = 0.0f;
    std::optional<Rgb> color;  // none: the board's default ink
    std::optional<Rgb> fill;
};

KindDefaults defaults_of(const Kind& kind) {
    // One overload per kind and no catch-all, so a kind added to the variant does not compile
    // until it has defaults here.
    struct Visitor {
        KindDefaults operator()(const DrawingKind&) const { return {Reveal::Draw, 2.5f, std::nullopt, kDrawingFill}; }
        KindDefaults operator()(const TextKind& t) const {
            // 0.09 seconds per character, held between 1 and 6: 5 characters give 0.45, raised to
            // 1; 40 give 3.6; 100 give 9, cut to 6.
            float chars = static_cast<float>(foundation::utf8_length(t.text));
            return {Reveal::Draw, std::clamp(0.09f * chars, 1.0f, 6.0f), std::nullopt, std::nullopt};
        }
        KindDefaults operator()(const ImageKind&) const { return {Reveal::Stages, 4.0f, kPictureInk, std::nullopt}; }
        KindDefaults operator()(const VectorKind& v) const {
            // The clip's own length when both numbers are positive, which also avoids dividing by
            // zero. The next line brings the result to between 4 and 6 seconds: 90 frames at 30
            // fps last 3 and become 4, 150 frames stay at 5, and 300 frames are cut from 10 to 6.
            float secs = v.frames > 0.0f && v.fps > 0.0f ? v.frames / v.fps : 3.0f;
            secs = std::max(std::clamp(secs, 1.5f, 6.0f), 4.0f);
            return {Reveal::Stages, secs, kPictureInk, std::nullopt};
        }
        KindDefaults operator()(const WebKind& w) const {
            return w.card.animate ? KindDefaults{Reveal::Instant, 3.0f, std::nullopt, std::nullopt}
                                  : KindDefaults{Reveal::Wipe, 2.0f, std::nullopt, std::nullopt};
        }
    };
    return std::visit(Visitor{}, kind);
}

}  // namespace

bool is_dark_board(Rgb background) {
    const float luma = (0.3f * static_cast<float>(background.r) + 0.59f * static_cast<float>(background.g)) +
                       0.11f * static_cast<float>(background.b);
    // Pure green (0, 255, 0) gives about 150 and counts as light; pure red (255, 0, 0) gives about
    // 77 and counts as dark.
    return !(luma > 128.0f);
}

Rgb ink_color_for_background(Rgb background) { return is_dark_board(background) ? kLightInk : kDarkInk; }

Rgb ink_color_for_background(const Project& project) { return ink_color_for_background(project.background); }

Element new_element(Project& project, Kind kind, Pair pos) {
    // Taken before the kind is moved into the element below, while its text or frame count can
    // still be read.
    const KindDefaults defaults = defaults_of(kind);
    Element e;
    e.id = new_item_id(project);
    e.kind = std::move(kind);
    e.pos = pos;
    e.scale = 1.0f;
    e.color = defaults.color.value_or(ink_color_for_background(project));
    e.fill = defaults.fill;
    e.reveal = defaults.reveal;
    e.draw_secs = defaults.draw_secs;
    e.pause_secs = 0.6f;
    e.move_secs = 1.0f;
    e.camera = std::nullopt;
    e.emphasis = Emphasis::None;
    e.exit = Exit::Stay;
    e.narration = std::nullopt;
    e.rotation = 0.0f;
    e.exit_angle = 45.0f;
    e.anchor = {0.5f, 0.5f};
    return e;
}

}  // namespace ovrane::model
