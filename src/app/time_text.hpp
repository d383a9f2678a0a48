#pragma once
#include <string>

namespace ovrane::app {

// Seconds as m:ss.s (0:05.3, 1:20.0); the value is rounded to a tenth first,
// so 59.96 s reads 1:00.0, never 0:60.0. Negative and non-finite values
// read as 0.
std::string minutes_text(float seconds);

}  // namespace ovrane::app
