#pragma once
// The text of an input/output error as users see it.
#include <filesystem>
#include <string>
#include <system_error>

namespace ovrane::foundation {

// An operating-system error reads as the system's message followed by
// " (os error N)", e.g. "Permission denied (os error 13)"; any other error
// reads as its own message. Callers put it after a colon in their messages.
std::string io_error_text(const std::error_code& error);
std::string io_error_text(const std::system_error& error);

// The same after the file it happened to, so that no message leaves the
// user guessing which file: "/home/me/Talk.strovel: Permission denied (os
// error 13)". The path is shown as lossy UTF-8. The second form takes an
// errno value.
std::string path_error_text(const std::filesystem::path& path, const std::error_code& error);
std::string path_error_text(const std::filesystem::path& path, int error_number);

}  // namespace ovrane::foundation
