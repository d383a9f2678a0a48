#include "cli/interrupts.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>
#include <semaphore.h>

namespace ovrane::cli {

namespace {

std::atomic<int> g_caught{0};
std::atomic<std::atomic<bool>*> g_cancel{nullptr};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::atomic<bool>*>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// Posted by the handler (sem_post is safe there): wakes the thread that
// keeps the time limit.
sem_t g_woken;
std::once_flag g_keeper_started;

void on_interrupt(int signal) {
    g_caught.store(signal);
    if (std::atomic<bool>* cancel = g_cancel.load()) cancel->store(true, std::memory_order_relaxed);
    (void)::sem_post(&g_woken);
}

// The process ends by the signal once the limit has passed, unless it has
// ended before. A deadline, not a wait for an event: an orderly ending
// comes long before it.
void end_after_limit(int signal) {
    std::this_thread::sleep_for(kSignalStopLimit);
    end_by_signal(signal);
}

// Once per process; the thread is never joined: it waits for a signal that
// may never come.
void start_time_keeper() {
    ::sem_init(&g_woken, 0, 0);
    try {
        std::thread([] {
            while (::sem_wait(&g_woken) != 0 && errno == EINTR) {
            }
            end_after_limit(g_caught.load());
        }).detach();
    } catch (const std::system_error&) {
        // Without it, the run's own stop is all there is.
    }
}

}  // namespace

void catch_interrupts(std::atomic<bool>& cancel) {
    g_cancel.store(&cancel);
    std::call_once(g_keeper_started, start_time_keeper);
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

void wait_for_stop_signals(std::function<void(int)> on_stop) {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::thread([stop_signals, on_stop = std::move(on_stop)] {
        int signal = 0;
        if (::sigwait(&stop_signals, &signal) != 0) return;
        g_caught.store(signal);
        try {
            std::thread(end_after_limit, signal).detach();
        } catch (const std::system_error&) {
            // Without it, the run's own stop is all there is.
        }
        on_stop(signal);
        if (::sigwait(&stop_signals, &signal) != 0) return;
        end_by_signal(signal);
    }).detach();
}

void stop_catching_interrupts() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    g_cancel.store(nullptr);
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

}  // namespace ovrane::cli
