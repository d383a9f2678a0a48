// The "Voice & sound" section: voice pacing, the pauses waiting left behind,
// captions and sound effects.
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/widgets.hpp"
#include "panels/scene_sections.hpp"
#include "panels/scene_widgets.hpp"

namespace ovrane::panels::scene {

namespace {

// SHORT_PAUSE has to stay at or below STRETCHED_PAUSE. Otherwise a shortened item would still
// count as stretched and the removal button would never go away.
constexpr float STRETCHED_PAUSE = 0.8f;
constexpr float SHORT_PAUSE = 0.6f;

// Only the length is tested, and only on items with a recorded clip: 0.9 seconds counts, exactly
// 0.8 does not.
bool stretched(const model::Element& e) {
    return e.narration && e.narration->audio && e.pause_secs > STRETCHED_PAUSE;
}

// The position in this list is cast to and from model::CaptionStyle, so the order must follow that
// enum's values.
const std::vector<std::string>& caption_style_texts() {
    static const std::vector<std::string> texts = {
        "Best for the shape (pop-up words for phones, karaoke for wide)",
        "Karaoke (the spoken word lights up)",
        "Pop-up words (each word pops in as it's said)",
        "Big keywords (the important words larger, in colour)",
    };
    return texts;
}

}  // namespace

std::size_t stretched_for_voice(const model::Project& project) {
    std::size_t n = 0;
    for (const model::Element& e : project.elements) n += stretched(e) ? 1 : 0;
    return n;
}

void voice_sound_section(app::EditorApp& app, gui::Ui& ui) {
    model::Project& p = app.project;
    if (radio(ui, "Voice flows over the next items (natural)", p.voice_pacing == model::VoicePacing::Flow))
        p.voice_pacing = model::VoicePacing::Flow;
    if (radio(ui, "Each item waits for its voice to finish", p.voice_pacing == model::VoicePacing::Wait))
        p.voice_pacing = model::VoicePacing::Wait;

    // Counted after the radio buttons, so switching to Flow can bring up the button in the same
    // frame. The count and the edit share stretched(), so the number on the label is the number of
    // items changed.
    const std::size_t n = stretched_for_voice(p);
    if (p.voice_pacing == model::VoicePacing::Flow && n > 0) {
        const bool clicked = gui::button(ui, fmt::format("Remove {} voice pause{}", n, n == 1 ? "" : "s"));
        hover_text("Items that were stretched to wait for their voice go back to a short pause.");
        if (clicked)
            for (model::Element& e : p.elements)
                if (stretched(e)) e.pause_secs = SHORT_PAUSE;
    }

    checkbox(ui, "Captions from the voice-over", p.captions);
    hover_text("Most social video is watched muted; captions keep people following along.");
    if (p.captions) {
        const auto& texts = caption_style_texts();
        const auto index = static_cast<std::size_t>(p.caption_style);
        // A style beyond the list shows as blank and stays stored until the user picks another.
        const std::string shown = index < texts.size() ? texts[index] : std::string();
        if (auto picked = combo(ui, "##caption_style", 220.0f, shown, texts))
            p.caption_style = static_cast<model::CaptionStyle>(*picked);
    }

    constexpr std::string_view SFX_HOVER =
        "Marker scribbles while drawing, whooshes on camera moves, pops on bouncy entrances. Music ducks under the "
        "voice automatically.";
    // The group turns the checkbox and slider into one item, so the hover text after EndGroup
    // covers both.
    ImGui::BeginGroup();
    checkbox(ui, "Sound effects", p.sfx);
    if (p.sfx) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        slider(ui, "##sfx_volume", p.sfx_volume, 0.0f, 1.0f, "");
    }
    ImGui::EndGroup();
    hover_text(SFX_HOVER);
}

}  // namespace ovrane::panels::scene
