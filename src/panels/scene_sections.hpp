#pragma once
// The sections of the scene settings panel and the texts their headers show.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "model/project.hpp"

namespace ovrane::panels::scene {

struct BackgroundPreset {
    std::string_view name;
    model::Rgb color;
};
// The named boards, in display order.
extern const std::array<BackgroundPreset, 5> BACKGROUND_PRESETS;

// The default ink of light and of dark boards.
inline constexpr model::Rgb DARK_INK{34, 34, 40};
inline constexpr model::Rgb LIGHT_INK{245, 245, 240};
// A board is light when 0.3 R + 0.59 G + 0.11 B is above 128.
bool is_light_board(model::Rgb color);

// Header summaries, read from the project before the section's controls run.
std::string shape_summary(const model::Project& project);
std::string background_summary(const model::Project& project);
std::string hand_summary(const model::Project& project);
std::string look_summary(const model::Project& project);
std::string camera_summary(const model::Project& project);
std::string motion_summary(const model::Project& project);
std::string voice_summary(const model::Project& project);
std::string music_summary(const model::Project& project);
std::string presentation_summary(const model::Project& project);
std::string ending_summary(const model::Project& project);
// "{} items, {} long" with the video's length as minutes and seconds.
std::string length_summary(const model::Project& project);


// The sections' contents, laid out while their headers are open.
void video_shape_section(app::EditorApp& app, gui::Ui& ui);
void background_section(app::EditorApp& app, gui::Ui& ui);
void drawing_hand_section(app::EditorApp& app, gui::Ui& ui);
void voice_sound_section(app::EditorApp& app, gui::Ui& ui);
void music_section(app::EditorApp& app, gui::Ui& ui);

// Gives every element inked in the old board's default ink the new board's
// default ink when the board turned from light to dark or back.
void swap_default_inks(model::Project& project, model::Rgb old_background);

// The number of elements stretched to wait for their voice: a narration with
// a clip and a pause above 0.8 s.
std::size_t stretched_for_voice(const model::Project& project);

}  // namespace ovrane::panels::scene
