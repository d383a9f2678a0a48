#pragma once
// The document: one board, its items in play order, and every choice about the
// video. Fields stand in file order.
#include "model/element.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ovrane::model {

inline constexpr std::string_view kFormatTag = "strovel/1";

struct Project {
    std::string format{kFormatTag};
    std::string title;
    bool click_to_advance = false;
    std::vector<Element> elements;
    Rgb background{255, 255, 255};
    Pen hand = Pen::Marker;
    Rgb skin{240, 200, 170};
    std::optional<std::string> music;
    float music_volume = 0.6f;
    bool zoom_out_at_end = true;
    float end_hold_secs = 2.0f;
    std::uint64_t next_id = 1;
    VoicePacing voice_pacing = VoicePacing::Flow;
    CameraStyle camera_style = CameraStyle::Swoop;
    bool camera_drift = true;
    bool captions = false;
    bool sfx = false;
    float sfx_volume = 0.5f;
    HandLook hand_look = HandLook::Asset;
    Sleeve sleeve = Sleeve::BlueShirt;
    bool left_handed = false;
    bool hand_shadow = true;
    std::optional<HandPhoto> hand_photo;
    std::string hand_asset;
    float hand_size = 1.0f;
    BoardTexture texture = BoardTexture::Paper;
    bool vignette = true;
    VideoShape shape = VideoShape::Wide;
    Motion motion = Motion::Lively;
    bool punch_in = true;
    CaptionStyle caption_style = CaptionStyle::Auto;
    std::optional<float> music_bpm;
    bool beat_sync = true;
    bool operator==(const Project&) const = default;
};

// A new project with its defaults.
Project default_project();

// Deep copies. Records own all their texts, lists and maps, so a copy shares
// nothing with its source.
Project clone_project(const Project& p);
Element clone_element(const Element& e);
Card clone_card(const Card& c);
Narration clone_narration(const Narration& n);

// Field-by-field equality; floats compare as numbers.
bool projects_equal(const Project& a, const Project& b);
bool elements_equal(std::span<const Element> a, std::span<const Element> b);
bool hand_photos_equal(const HandPhoto& a, const HandPhoto& b);

}  // namespace ovrane::model
