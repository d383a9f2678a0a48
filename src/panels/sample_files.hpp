#pragma once
// The two sample vector files the left panel offers, kept in the data
// folder's "samples" folder and written back whenever one is missing.
#include <array>
#include <filesystem>
#include <string_view>

namespace ovrane::panels {

struct SampleFile {
    std::string_view file_name;
    std::string_view button;
    std::string_view content;
};

// A Lottie animation and an SVG picture, in the order of their buttons.
extern const std::array<SampleFile, 2> SAMPLE_FILES;

// The "samples" folder in the data folder.
std::filesystem::path samples_dir();

// Creates the folder and writes every missing sample; a file that exists is
// never overwritten, and failures are ignored.
void ensure_sample_files();

}  // namespace ovrane::panels
