/*
 * Works in whole tenths from the first rounding on, so the carry reaches the minutes: 59.96
 * becomes 600 tenths, which split into 1, 00 and 0.
 */
#include "app/time_text.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace ovrane::app {

std::string minutes_text(float seconds) {
    const double s = std::isfinite(seconds) && seconds > 0.0f ? double(seconds) : 0.0;
    const std::uint64_t tenths = std::uint64_t(std::llround(s * 10.0));
    const std::uint64_t minutes = tenths / 600;
    const std::uint64_t rest = tenths % 600;
    return fmt::format("{}:{:02}.{}", minutes, rest / 10, rest % 10);
}

}  // namespace ovrane::app
