#pragma once
// The font files built into the program: DejaVu Sans ("Clean"), DejaVu Sans
// Mono ("Typewriter") and Symbola (symbols missing from both).
#include <cstdint>
#include <span>

namespace ovrane::paint {

std::span<const std::uint8_t> dejavu_sans_font();
std::span<const std::uint8_t> dejavu_sans_mono_font();
std::span<const std::uint8_t> symbola_font();

}  // namespace ovrane::paint
