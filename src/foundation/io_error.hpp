#pragma once
// The text of an input/output error as users see it.
#include <string>
#include <system_error>

namespace ovrane::foundation {

// An operating-system error reads as the system's message followed by
// " (os error N)", e.g. "Permission denied (os error 13)"; any other error
// reads as its own message. Callers put it after a colon in their messages.
std::string io_error_text(const std::error_code& error);
std::string io_error_text(const std::system_error& error);

}  // namespace ovrane::foundation
