#pragma once
// The helper's work: loads the engine library, then answers the program's
// requests (thorvg/helper_wire.hpp) on standard input until it ends.
#include <filesystem>

namespace ovrane::vector_helper {

// Answers the program's exit status.
int serve_vector_draws(const std::filesystem::path& library);

}  // namespace ovrane::vector_helper
