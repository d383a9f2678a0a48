/*
 * Ends the process on a fatal error by handing the message to a shared hook and then aborting.
 * Once the terminate handler is installed, std::terminate takes the same path. A mutex guards the
 * hook slot, while a per-thread flag catches a panic raised from inside the hook.
 */
#include "platform/panic.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>

#include <unistd.h>

namespace ovrane::platform {

namespace {

void write_stderr(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void default_hook(std::string_view message) {
    std::string line = "panic: ";
    line.append(message);
    line.push_back('\n');
    write_stderr(line);
}

// Never destroyed: a detached thread may panic while main returns.
std::mutex& hook_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
PanicHook& hook_slot() {
    static auto* hook = new PanicHook(default_hook);
    return *hook;
}

// Per thread, so a panic on one thread doesn't make another's look nested. It is never cleared,
// since panic() doesn't return.
thread_local bool panicking = false;

[[noreturn]] void terminate_handler() {
    // Kept when no exception is in flight, as when a joinable std::thread is destroyed.
    std::string message = "terminate called without an active exception";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "uncaught exception of unknown type";
        }
    }
    panic(message);
}

}  // namespace

PanicHook set_panic_hook(PanicHook hook) {
    // Keeps the slot callable, so panic() needs no empty check.
    if (!hook) hook = default_hook;
    std::lock_guard lock(hook_mutex());
    return std::exchange(hook_slot(), std::move(hook));
}

void panic(std::string_view message) {
    if (panicking) {
        write_stderr("panic while panicking: ");
        write_stderr(message);
        write_stderr("\n");
        std::abort();
    }
    panicking = true;
    PanicHook hook;
    {
        // Only the copy is made under the lock; a hook that calls set_panic_hook would otherwise
        // deadlock.
        std::lock_guard lock(hook_mutex());
        hook = hook_slot();
    }
    try {
        hook(message);
    } catch (...) {
        // The process ends either way.
    }
    std::abort();
}

void install_terminate_handler() { std::set_terminate(terminate_handler); }

}  // namespace ovrane::platform
