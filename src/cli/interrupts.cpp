#include "cli/interrupts.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>

#include <semaphore.h>

namespace ovrane::cli {

namespace {

std::atomic<int> g_caught{0};
std::atomic<std::atomic<bool>*> g_cancel{nullptr};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::atomic<bool>*>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// Posted by the handler (sem_post is safe there) and by
// stop_catching_interrupts: wakes the thread that keeps the time limit.
sem_t g_woken;
// Posted by stop_catching_interrupts: the run ended in time.
sem_t g_ended;
std::thread g_limit_keeper;

void on_interrupt(int signal) {
    g_caught.store(signal);
    if (std::atomic<bool>* cancel = g_cancel.load()) cancel->store(true, std::memory_order_relaxed);
    (void)::sem_post(&g_woken);
}

// Waits for a signal, then for the run to end within the limit; when it
// doesn't, ends the process by the signal.
void keep_time_limit() {
    while (::sem_wait(&g_woken) != 0 && errno == EINTR) {
    }
    const int signal = g_caught.load();
    if (signal == 0) return;  // woken by the end of the run
    timespec until {};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += kSignalStopLimit.count();
    int waited = 0;
    while ((waited = ::sem_clockwait(&g_ended, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR) {
    }
    if (waited != 0) end_by_signal(signal);
}

}  // namespace

void catch_interrupts(std::atomic<bool>& cancel) {
    g_cancel.store(&cancel);
    ::sem_init(&g_woken, 0, 0);
    ::sem_init(&g_ended, 0, 0);
    try {
        g_limit_keeper = std::thread(keep_time_limit);
    } catch (const std::system_error&) {
        // Without it, the run's own stop is all there is.
    }
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // The handler is used once: a second Ctrl-C ends the process at once. A
    // blocking call it interrupts fails rather than starting over, so that
    // the run sees the stop.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int caught_interrupt() { return g_caught.load(); }

void stop_catching_interrupts() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    g_cancel.store(nullptr);
    if (g_limit_keeper.joinable()) {
        (void)::sem_post(&g_ended);
        (void)::sem_post(&g_woken);
        g_limit_keeper.join();
    }
    if (const int signal = g_caught.load()) end_by_signal(signal);
}

void end_by_signal(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

void end_by_signal_within_limit(int signal) {
    try {
        std::thread([signal] {
            // A deadline, not a wait for an event: the process normally ends
            // long before it.
            std::this_thread::sleep_for(kSignalStopLimit);
            end_by_signal(signal);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the orderly ending is all there is.
    }
}

}  // namespace ovrane::cli
