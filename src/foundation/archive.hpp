#pragma once
// Unpacking a downloaded archive with the system's own programs.
#include <filesystem>

namespace ovrane::foundation {

// Creates `destination` with its parents, then unpacks into it. A zip is
// handed to tar, then unzip, then powershell, stopping at the first that
// exits with status 0; any other archive (a .tar.xz) goes to tar alone. The
// programs are found through the search path, get an argument vector and the
// program's own standard streams. True when one of them succeeded.
bool unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& destination, bool is_zip);

}  // namespace ovrane::foundation
