/*
 * Words system errors for users: operating-system codes go through one shared formatter, with the
 * file's path put in front where there is one.
 */
#include "foundation/io_error.hpp"

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "platform/os_error.hpp"

namespace ovrane::foundation {

std::string io_error_text(const std::error_code& error) {
    // Both categories carry errno values on this platform.
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return platform::os_error_text(error.value());
    // Numbers of other categories are not errno values, so only the category itself can word them.
    return error.message();
}

std::string io_error_text(const std::system_error& error) { return io_error_text(error.code()); }

std::string path_error_text(const std::filesystem::path& path, const std::error_code& error) {
    // File names may hold bytes that are not UTF-8, hence the lossy conversion.
    return fmt::format("{}: {}", utf8_lossy(path.string()), io_error_text(error));
}

std::string path_error_text(const std::filesystem::path& path, int error_number) {
    return fmt::format("{}: {}", utf8_lossy(path.string()), platform::os_error_text(error_number));
}

}  // namespace ovrane::foundation
