#include "platform/os_error.hpp"

#include <cstring>

#include <fmt/core.h>

namespace ovrane::platform {

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r: thread-safe, returns a pointer to the message (which may
    // or may not be the buffer).
    const char* message = ::strerror_r(error_number, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", message, error_number);
}

}  // namespace ovrane::platform
