#include "director/preset.hpp"

#include "director/reading.hpp"
#include "director/voice_hold.hpp"
#include "director/voice_pace.hpp"
#include "foundation/unicode.hpp"
#include "model/camera.hpp"
#include "model/new_element.hpp"
#include "model/timing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <variant>

namespace ovrane::director {

using model::Element;
using model::Project;
using model::Reveal;

namespace {

bool is_phone(const Project& project) { return project.shape != model::VideoShape::Wide; }
bool has_voice_clip(const Element& e) { return e.narration && e.narration->audio; }

std::size_t tighten_voice_pauses(Project& project) {
    std::size_t tightened = 0;
    for (Element& e : project.elements) {
        if (has_voice_clip(e) && e.pause_secs > 0.8f) {
            e.pause_secs = 0.6f;
            ++tightened;
        }
    }
    return tightened;
}

bool is_diagram_card(const std::string& template_key) {
    return template_key == "chart" || template_key == "steps" || template_key == "table" ||
           template_key == "timeline";
}

// Whether drawing `index` may float (bob up and down): it stays inside the
// safe area of the camera it is shown through, and every later view that
// shows any of it shows it whole and clear of the frame's edge. One without a
// camera of its own is framed with room to spare.
bool room_to_float(const Project& project, std::size_t index) {
    const Element& e = project.elements[index];
    if (!e.camera) return true;
    const float r = e.rotation * std::numbers::pi_v<float> / 180.0f;
    const float side = model::DRAWING_BOX * std::fabs(e.scale) * (std::fabs(std::cos(r)) + std::fabs(std::sin(r)));
    Element floating = e;
    floating.emphasis = model::Emphasis::Float;
    const model::BoardRect ink = model::element_ink_rect(floating, {side, side});
    const auto inside = [&](const model::BoardRect& area) {
        return ink.min_x >= area.min_x && ink.max_x <= area.max_x && ink.min_y >= area.min_y && ink.max_y <= area.max_y;
    };
    if (!inside(model::safe_rect(project.captions, project.shape, *e.camera))) return false;
    for (std::size_t j = index + 1; j < project.elements.size(); ++j) {
        const std::optional<model::Camera>& camera = project.elements[j].camera;
        if (!camera || !model::rect_in_view(project.shape, *camera, ink)) continue;
        if (!inside(model::area_rect(project.shape, model::kClearOfEdge, *camera))) return false;
    }
    return true;
}

// Entrances, timing and emphasis for every item in play order.
void pace_items(Project& project, bool bold) {
    std::vector<Element>& elements = project.elements;
    std::size_t drawings = 0;
    std::size_t pictures = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Element& e = elements[i];
        const Reveal before = e.reveal;
        const std::size_t words = count_item_words(e);
        if (std::holds_alternative<model::DrawingKind>(e.kind)) {
            e.reveal = bold && (drawings + 1) % 4 == 0 ? Reveal::Pop : Reveal::Draw;
            e.draw_secs = drawings % 2 == 0 ? 2.6f : 2.0f;
            e.pause_secs = std::clamp(e.pause_secs, 0.4f, 1.2f);
            if (bold && (drawings + 1) % 3 == 0 && e.emphasis == model::Emphasis::None && room_to_float(project, i))
                e.emphasis = model::Emphasis::Float;
            ++drawings;
        } else if (const auto* text = std::get_if<model::TextKind>(&e.kind)) {
            const bool headline = i == 0 || text->size >= 70.0f;
            if (foundation::trim_white_space_start(text->text).starts_with("\u2022"))
                e.reveal = Reveal::WordByWord;
            else if (headline)
                e.reveal = Reveal::Typewriter;
            else
                e.reveal = i % 2 == 0 ? Reveal::WordByWord : Reveal::Cascade;
            e.draw_secs = std::clamp(static_cast<float>(words) * 0.28f, 0.8f, 3.5f);
            e.pause_secs = *reading_pause_secs(e);
            if (headline && e.emphasis == model::Emphasis::None) e.emphasis = model::Emphasis::Underline;
        } else if (const auto* web = std::get_if<model::WebKind>(&e.kind)) {
            if (web->card.animate && web->frames != 0.0f) {
                e.reveal = Reveal::Instant;
                if (web->frames > 0.0f && web->fps > 0.0f) e.draw_secs = web->frames / web->fps;
            } else {
                e.reveal = is_diagram_card(web->card.template_key) ? Reveal::Draw : Reveal::Wipe;
                e.draw_secs = std::clamp(e.draw_secs, 1.2f, 3.0f);
            }
            e.pause_secs = *reading_pause_secs(e);
        } else {  // a picture: an image or a vector picture
            if (pictures % 2 == 0) {
                e.reveal = Reveal::Stages;
                e.draw_secs = std::clamp(e.draw_secs, 3.0f, 5.0f);
            } else {
                e.reveal = Reveal::Carry;
                e.draw_secs = 1.6f;
            }
            ++pictures;
        }
        // A third drawing in a row with the same entrance pops instead.
        if (i >= 2 && std::holds_alternative<model::DrawingKind>(e.kind) && e.reveal == elements[i - 1].reveal &&
            e.reveal == elements[i - 2].reveal)
            e.reveal = Reveal::Pop;
        e.move_secs = i == 0 ? 0.3f : std::clamp(e.move_secs, 0.0f, 1.0f);
        // A glide carries an item on from the last one like it: the author chose it.
        if (before == Reveal::Glide) e.reveal = Reveal::Glide;
    }
}

// On a phone the first line must be readable within the first 3 seconds: the
// items before it and its own entrance are shortened. Returns the line's draw
// end, or none when the opening line comes too late to be helped this way.
std::optional<float> tighten_phone_opening(Project& project) {
    const std::optional<IndexedText> opening = collect_opening_texts(project.elements);
    if (!opening || opening->index > 2) return std::nullopt;
    const std::size_t at = opening->index;
    for (std::size_t i = 0; i < at; ++i) {
        Element& e = project.elements[i];
        e.draw_secs = std::min(e.draw_secs, 1.0f);
        e.pause_secs = std::min(e.pause_secs, 0.2f);
    }
    Element& line = project.elements[at];
    line.move_secs = std::min(line.move_secs, 0.3f);
    line.draw_secs = std::min(line.draw_secs, at == 0 ? 1.2f : 1.0f);
    // Written sooner, it stays as long as its words take to read.
    line.pause_secs = std::max(line.pause_secs, *reading_pause_secs(line));
    return model::element_slots(project.elements)[at].draw_end;
}

}  // namespace

std::vector<std::string> apply_cinematic_preset(Project& project, CinematicPreset preset) {
    const bool bold = preset == CinematicPreset::Bold;
    std::vector<std::string> lines;

    project.camera_style = model::CameraStyle::Swoop;
    project.camera_drift = true;
    project.punch_in = true;

    if (project.motion == model::Motion::Calm) {
        project.motion = bold ? model::Motion::Bouncy : model::Motion::Lively;
        lines.push_back(fmt::format("Motion set to {}.", model::agent_word(project.motion)));
    }

    const bool dark = model::is_dark_board(project.background);
    project.vignette = true;
    project.texture = dark ? model::BoardTexture::Chalk : model::BoardTexture::Paper;
    if (project.hand == model::Pen::None)
        project.hand = dark ? model::Pen::Chalk : model::Pen::Marker;
    else if (project.hand == model::Pen::Marker && dark)
        project.hand = model::Pen::Chalk;
    project.hand_shadow = true;
    lines.emplace_back("Camera: cinematic swoop moves with a slow push-in on every shot.");
    lines.emplace_back("Look: hand shadow, board texture and a soft vignette.");

    if (std::any_of(project.elements.begin(), project.elements.end(), has_voice_clip)) {
        project.voice_pacing = model::VoicePacing::Flow;
        const std::size_t tightened = tighten_voice_pauses(project);
        project.captions = true;
        lines.push_back(fmt::format(
            "Voice flows over the pictures (removed {} waiting pause(s)); captions on.", tightened));
        if (project.music && project.music_volume > 0.5f) {
            project.music_volume = 0.4f;
            lines.emplace_back("Music lowered under the voice.");
        }
    }

    pace_items(project, bold);
    lines.push_back(fmt::format(
        "Paced {} items for reading (about 3.5 words per second) with varied entrances; fast 0.3 s hook.",
        project.elements.size()));

    if (is_phone(project)) {
        if (std::optional<float> readable_by = tighten_phone_opening(project))
            lines.push_back(fmt::format(
                "Phone opening: the first line is readable by {:.1f} s, inside the first 3 seconds.", *readable_by));
    }

    // fmax also mends a hold that is not a number.
    project.end_hold_secs = std::fmax(project.end_hold_secs, 2.5f);
    // A wide video ends on the whole board; set before the voices are held,
    // so the last voice is measured against the ending it will have.
    if (!is_phone(project)) project.zoom_out_at_end = true;

    // A voice that names the items it flows over shows each as it is said.
    // Reading pace and a fast opening can leave a voice still talking when
    // the next narrated item comes, which would push its voice behind its
    // pictures: those items wait for the voice (the pacing holds them first,
    // and the last hold catches what its moves left).
    const VoicePacing pacing = pace_items_to_voices(project);
    if (pacing.paced > 0)
        lines.push_back(fmt::format("Paced {} item(s) to appear as the voice names them.", pacing.paced));
    if (const std::size_t held = pacing.held + hold_pictures_for_voices(project); held > 0)
        lines.push_back(fmt::format("Held {} item(s) on screen until the voice before the next one ends.", held));

    if (const std::size_t moved = model::snap_to_beats(project); moved > 0)
        lines.push_back(fmt::format("Moved {} item(s) onto the music's beat.", moved));

    if (is_phone(project))
        lines.emplace_back("Ending: hold the last shot 2.5 s.");
    else
        lines.emplace_back("Ending: zoom out to the whole board and hold 2.5 s.");
    return lines;
}

}  // namespace ovrane::director
