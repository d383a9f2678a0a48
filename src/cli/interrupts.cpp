#include "cli/interrupts.hpp"

#include <csignal>
#include <cstdio>
#include <thread>
#include <utility>

#include <pthread.h>

namespace ovrane::cli {

namespace {

std::atomic<int> g_caught{0};
std::atomic<std::atomic<bool>*> g_cancel{nullptr};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::atomic<bool>*>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

void on_interrupt(int signal) {
    g_caught.store(signal);
    if (std::atomic<bool>* cancel = g_cancel.load()) cancel->store(true, std::memory_order_relaxed);
}

}  // namespace

void catch_interrupts(std::atomic<bool>& cancel) {
    g_cancel.store(&cancel);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // The handler is used once: a second Ctrl-C ends the process at once.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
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
