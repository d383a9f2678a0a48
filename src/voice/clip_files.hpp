#pragma once
// The files beside a clip: the same stem with another extension.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace ovrane::voice {

inline std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension) {
    std::filesystem::path out = path;
    out.replace_extension(extension);
    return out;
}

// Removes a side file; a failure is ignored.
inline void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace ovrane::voice
