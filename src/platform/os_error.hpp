// The text of an operating-system error as users see it.
#pragma once

#include <string>

namespace ovrane::platform {

// The system's message for an errno value followed by " (os error N)", e.g.
// "No such file or directory (os error 2)". Callers put it after a colon in
// their own messages.
std::string os_error_text(int error_number);

}  // namespace ovrane::platform
