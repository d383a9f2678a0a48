// Broken invariants end the process through panic(), which first gives the
// message to a replaceable process-wide hook (the crash reporter installs
// one that writes the report and then calls the hook it replaced).
#pragma once

#include <functional>
#include <string_view>

namespace ovrane::platform {

using PanicHook = std::function<void(std::string_view message)>;

// Installs `hook` and answers the one it replaces (the default hook writes
// "panic: " and the message to standard error). An empty hook restores the
// default.
PanicHook set_panic_hook(PanicHook hook);

// Calls the panic hook with the message, then aborts. A panic raised while
// the hook runs aborts at once.
[[noreturn]] void panic(std::string_view message);

// Routes std::terminate (an uncaught exception, also on other threads) to
// panic with the exception's what() text.
void install_terminate_handler();

}  // namespace ovrane::platform
