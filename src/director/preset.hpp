#pragma once
// The cinematic preset: a one-call polish pass over a whole project. It turns
// on the camera moves and the look, lets the voice flow over the pictures,
// paces every item for reading with varied entrances, makes the hook fast,
// snaps items to the music's beat and sets up the ending.
#include "model/project.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ovrane::director {

// Bold also pops every fourth drawing, floats every third one and picks a
// livelier motion.
enum class CinematicPreset : std::uint8_t { Subtle, Bold };

// Changes the project in place and returns one line per group of changes, in
// order, for the caller to show. Touches nothing outside the project.
std::vector<std::string> apply_cinematic_preset(model::Project& project, CinematicPreset preset);

}  // namespace ovrane::director
