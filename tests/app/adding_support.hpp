#pragma once
// Shared by the tests that add things to the board: pictures written on the
// spot, and the vector engine loaded from our own library.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/png_writer.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::test {

// An opaque w × h PNG in one colour.
inline std::filesystem::path write_test_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3, 90);
    const std::string error = test_support::write_png_file(path, rgb.data(), w, h, 3);
    EXPECT_EQ(error, "");
    return path;
}

// Loads the vector engine built beside the tests (once per process).
inline bool load_own_vector_engine() {
    const std::string own = std::string(OVRANE_BINARY_DIR) + "/libovrane-vector.so";
    ::setenv("STROV_THORVG", own.c_str(), 1);
    return thorvg::thorvg_reload();
}

}  // namespace ovrane::test
