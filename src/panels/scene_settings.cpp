/*
 * Draws the settings panel from a single table whose rows join a title, a function for the
 * header's summary and a function for the contents. Each frame the panel walks the table, asks for
 * every summary, and runs the contents of open sections only. The contents write straight into the
 * project, so a closed header and its section never hold separate state; a change shows in the
 * header on the next frame. The choice lists work by position: an enum's value selects its text,
 * and a picked index is cast back to the enum.
 */
#include "panels/scene_settings.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/time_text.hpp"
#include "gui/fonts.hpp"
#include "gui/widgets.hpp"
#include "model/timing.hpp"
#include "foundation/unicode.hpp"
#include "panels/scene_sections.hpp"
#include "panels/shape_tile.hpp"
#include "panels/scene_widgets.hpp"
#include "render/hand_gallery.hpp"

namespace ovrane::panels {

namespace scene {

namespace {

// Turns an enum value into its text, so value 1 of CAMERA_WORDS gives "smooth". A value outside
// the list gives an empty string instead of reading past the end; a negative one becomes huge in
// the cast and is caught by the same test.
template <class E>
std::string option_text(E value, const std::array<std::string_view, 3>& texts) {
    const auto i = static_cast<std::size_t>(value);
    return i < texts.size() ? std::string(texts[i]) : std::string();
}

// In the order of model::BoardTexture's values; the combo and the header's summary both read it.
constexpr std::array<std::string_view, 3> TEXTURE_LABELS = {"Subtle paper grain", "Clean", "Chalk dust"};
// Short words for the header and long labels for the combo describe the same values, so both lists
// must keep the order of model::CameraStyle.
constexpr std::array<std::string_view, 3> CAMERA_WORDS = {"swoop", "smooth", "cut"};
constexpr std::array<std::string_view, 3> CAMERA_LABELS = {"Cinematic swoop (pull back, push in)", "Smooth glide",
                                                           "Quick cut"};
// Paired in the same way, in the order of model::Motion.
constexpr std::array<std::string_view, 3> MOTION_WORDS = {"calm", "lively", "bouncy"};
constexpr std::array<std::string_view, 3> MOTION_LABELS = {"Calm (smooth stops)",
                                                           "Lively (things settle with a little spring)",
                                                           "Bouncy (playful overshoot)"};

// The combo takes owned strings, so the views are copied on each call.
std::vector<std::string> texts_of(const std::array<std::string_view, 3>& texts) {
    return {texts.begin(), texts.end()};
}

void look_section(app::EditorApp& app, gui::Ui& ui) {
    model::Project& p = app.project;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 6.0f));
    // The table is ended only if it began, but the spacing pushed before it is popped either way,
    // which keeps ImGui's style stack balanced.
    if (ImGui::BeginTable("##look_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Board");
        ImGui::TableNextColumn();
        // The combo yields an index only when the user picks something; otherwise the project's
        // value is left alone.
        if (auto picked = combo(ui, "##board_texture", 180.0f, option_text(p.texture, TEXTURE_LABELS),
                                texts_of(TEXTURE_LABELS)))
            p.texture = static_cast<model::BoardTexture>(*picked);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    checkbox(ui, "Soft vignette (darker edges)", p.vignette);
}

void camera_section(app::EditorApp& app, gui::Ui& ui) {
    model::Project& p = app.project;
    if (auto picked = combo(ui, "##camera_style", 220.0f, option_text(p.camera_style, CAMERA_LABELS),
                            texts_of(CAMERA_LABELS)))
        p.camera_style = static_cast<model::CameraStyle>(*picked);
    checkbox(ui, "Slow push-in while each item is on screen", p.camera_drift);
    hover_text("A gentle zoom keeps every shot alive, like a documentary camera.");
    checkbox(ui, "Punch in on what's underlined, circled or highlighted", p.punch_in);
    hover_text("The camera pushes in as the emphasis lands, then eases back. Stronger in tall and square videos.");
}

void motion_section(app::EditorApp& app, gui::Ui& ui) {
    model::Project& p = app.project;
    if (auto picked =
            combo(ui, "##motion", 220.0f, option_text(p.motion, MOTION_LABELS), texts_of(MOTION_LABELS)))
        p.motion = static_cast<model::Motion>(*picked);
}

void presentation_section(app::EditorApp& app, gui::Ui& ui) {
    checkbox(ui, "Wait for a click after each item", app.project.click_to_advance);
    hover_text("Great for live talks: press Space, → or click to show the next item");
}

void ending_section(app::EditorApp& app, gui::Ui& ui) {
    model::Project& p = app.project;
    checkbox(ui, "Zoom out to show everything", p.zoom_out_at_end);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Hold the last view for");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80.0f);
    // The value moves 0.05 s per point dragged, so 20 points add one second, within 0 to 20 s.
    drag_number(ui, "##end_hold", p.end_hold_secs, 0.05f, 0.0f, 20.0f, "%.1f s");
}

}  // namespace

// The weights add up to 1, so the result stays on the 0 to 255 scale. Pure green gives 0.59 * 255
// = 150.45 and is light; pure red gives 76.5 and is dark. Exactly 128 would count as dark.
bool is_light_board(model::Rgb c) {
    const float luma = 0.3f * float(c.r) + 0.59f * float(c.g) + 0.11f * float(c.b);
    return luma > 128.0f;
}

std::string shape_summary(const model::Project& project) { return std::string(shape_names(project.shape).long_name); }

std::string background_summary(const model::Project& project) {
    // Only an exact match earns a preset's name; a colour one step away in one channel is
    // "Custom".
    for (const BackgroundPreset& preset : BACKGROUND_PRESETS)
        if (preset.color == project.background) return std::string(preset.name);
    return "Custom";
}

std::string hand_summary(const model::Project& project) {
    switch (project.hand_look) {
        case model::HandLook::Classic: return "Classic hand";
        case model::HandLook::Asset: {
            const render::HandAsset* asset = render::find_hand_asset(project.hand_asset);
            // An id that isn't in the gallery still gets a readable header.
            return asset ? std::string(asset->label) : "Photo hand";
        }
        case model::HandLook::Realistic: return "Shaded hand";
        case model::HandLook::Cartoon: return "Classic hand (old name)";
        case model::HandLook::Photo: return "My own hand (picture, SVG or Lottie)";
    }
    // Reached only by a value that none of the cases names. As there is no default case, compilers
    // can warn when a new look is left out.
    return {};
}

std::string look_summary(const model::Project& project) { return option_text(project.texture, TEXTURE_LABELS); }

// The words are in lower case so that they can be joined first and capitalised once at the end:
// "smooth" with punch-in becomes "Smooth, punch-in".
std::string camera_summary(const model::Project& project) {
    std::string text = option_text(project.camera_style, CAMERA_WORDS);
    if (project.punch_in) text += ", punch-in";
    return foundation::ascii_upper_first(std::move(text));
}

std::string motion_summary(const model::Project& project) {
    return foundation::ascii_upper_first(option_text(project.motion, MOTION_WORDS));
}

// Captions and sound effects come first, so both together read "Captions, sound effects". The
// pacing, "Wait" or "Flow", shows only when neither is on.
std::string voice_summary(const model::Project& project) {
    std::string text;
    if (project.captions) text = "captions";
    if (project.sfx) text += text.empty() ? "sound effects" : ", sound effects";
    if (text.empty()) text = project.voice_pacing == model::VoicePacing::Wait ? "wait" : "flow";
    return foundation::ascii_upper_first(std::move(text));
}

std::string music_summary(const model::Project& project) {
    if (!project.music) return "None";
    return file_name_text(*project.music);
}

std::string presentation_summary(const model::Project& project) {
    return project.click_to_advance ? "Waits for a click" : "Plays through";
}

std::string ending_summary(const model::Project& project) {
    // The one decimal matches the field in the section, so 2 seconds reads "Zoom out, hold 2.0 s"
    // here and "2.0 s" there.
    return project.zoom_out_at_end ? fmt::format("Zoom out, hold {:.1f} s", project.end_hold_secs)
                                   : fmt::format("Hold {:.1f} s", project.end_hold_secs);
}

std::string length_summary(const model::Project& project) {
    // A length below zero is shown as zero.
    const float length = std::max(model::video_length(project), 0.0f);
    return fmt::format("{} items, {} long", project.elements.size(), app::minutes_text(length));
}

}  // namespace scene

void scene_settings_ui(app::EditorApp& app, gui::Ui& ui) {
    using namespace scene;
    // Dividing by the body size makes the title 16 high whatever that size is. The scale applies
    // to the whole window, so it is set back to 1 before the next label.
    ImGui::SetWindowFontScale(16.0f / gui::BODY_FONT_SIZE);
    strong_label(ui, "Animation settings");
    ImGui::SetWindowFontScale(1.0f);
    weak_label(ui, "Select something on the board to change it.");
    gui::label(ui, length_summary(app.project), ImGui::GetColorU32(ImGuiCol_Text));
    if (!app.ffmpeg_found) weak_label(ui, "ffmpeg isn't installed, so videos export as GIF or frame pictures.");

    struct Section {
        std::string_view title;
        std::string (*summary)(const model::Project&);
        void (*body)(app::EditorApp&, gui::Ui&);
    };
    // The order here is the order on screen, and a new section needs only a row with its two
    // functions. The bodies not defined above are declared in scene_sections.hpp.
    static constexpr Section SECTIONS[] = {
        {"Video shape", shape_summary, video_shape_section},
        {"Background", background_summary, background_section},
        {"Drawing hand", hand_summary, drawing_hand_section},
        {"Look", look_summary, look_section},
        {"Camera", camera_summary, camera_section},
        {"Motion", motion_summary, motion_section},
        {"Voice & sound", voice_summary, voice_sound_section},
        {"Music", music_summary, music_section},
        {"Presentation", presentation_summary, presentation_section},
        {"Ending", ending_summary, ending_section},
    };
    for (const Section& section : SECTIONS) {
        // The summary is read before the body runs, and a closed section skips its body
        // altogether.
        if (!gui::section_header(ui, section.title, section.summary(app.project))) continue;
        // The title scopes the ids, so equal widget names in two sections don't clash. Both ends
        // are passed because a string view doesn't promise a closing zero.
        ImGui::PushID(section.title.data(), section.title.data() + section.title.size());
        section.body(app, ui);
        ImGui::PopID();
    }
}

}  // namespace ovrane::panels
