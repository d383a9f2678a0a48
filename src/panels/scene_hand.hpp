#pragma once
// The hand gallery's choices and its files.
#include <filesystem>
#include <string>
#include <vector>

#include "model/options.hpp"
#include "render/hand_gallery.hpp"

namespace ovrane::panels::scene {

// One tile of the hand gallery: the gallery id (empty for the drawn hands
// and the own picture), its label, look and hover description.
struct HandChoice {
    std::string id;
    std::string label;
    model::HandLook look = model::HandLook::Classic;
    std::string description;
};

// The thirteen tiles: the two drawn hands, the gallery, the own picture.
std::vector<HandChoice> hand_choices();

// The gallery hand's SVG file, written (or repaired) once per run.
std::filesystem::path gallery_svg_path(const render::HandAsset& asset);

}  // namespace ovrane::panels::scene
