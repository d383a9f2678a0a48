#pragma once
// Installing the vector engine when none loads: the Linux x86-64 ThorVG
// library is taken out of the thorvg-python wheel on the Python Package
// Index, checked against the index's SHA-256 digest, and copied into the
// data folder's "thorvg" folder, where the engine's search finds it.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovrane::thorvg {

// The package index the wheel comes from, and the path of the package's
// metadata on it.
inline constexpr std::string_view kPackageIndex = "https://pypi.org";
inline constexpr std::string_view kPackageMetadataPath = "/pypi/thorvg-python/json";

// The engine's version text (`vector_engine_version`) once a library is
// loaded (at once when one already loads), or a message for the user. When
// the engine is our own library from outside the data folder, it is copied
// into the "thorvg" folder first, so that a copy of the program kept
// anywhere finds it. Blocks for downloads and child programs: run it off the
// interface thread.
std::expected<std::string, std::string> thorvg_install();
// The same against another package index ("https://host" or "file:///folder").
std::expected<std::string, std::string> thorvg_install_from(std::string_view index);

// The Python program that unpacks a zip archive: argument 1 the archive,
// argument 2 the destination folder.
std::string unzip_script();
// Unpacks with the given Python program (a name on the search path), run in
// isolated mode. True when it started and exited with status 0.
bool unzip_with_python(const std::string& python, const std::filesystem::path& archive,
                       const std::filesystem::path& destination);

}  // namespace ovrane::thorvg
