#pragma once
// SIGINT and SIGTERM in the headless modes: the first one asks the run in
// hand to stop, as a job's cancel file does, so that it can remove its
// temporary files and stop its helpers; the process then ends by that same
// signal, so whoever started it sees how it ended. A second signal ends the
// process at once, and so does the first one when the run hasn't ended
// within kSignalStopLimit: a stop asked for is final even while the run is
// stuck in a call that never returns.
#include <atomic>
#include <chrono>
#include <functional>

namespace ovrane::cli {

// How long a run asked to stop by a signal has to end on its own before the
// process ends by the signal wherever it is. Above the waits of an orderly
// ending (platform::kStopWaitLimit), which go first.
inline constexpr std::chrono::seconds kSignalStopLimit{10};

// Installs the handlers; `cancel` (which must outlive the run) is set when a
// signal comes. A call the signal finds waiting is not resumed.
void catch_interrupts(std::atomic<bool>& cancel);

// The signal that came (to either way of catching them), or 0.
int caught_interrupt();

// SIGINT and SIGTERM for a run whose work goes on on threads: must be called
// before any thread starts. From then on no thread but one takes these
// signals (children get them back): that one calls `on_stop` with the first
// that comes, so the run stops its work, removes its temporary files and ends
// its helpers before it ends by the signal (end_by_signal(caught_interrupt())).
// A second signal ends the process at once, and the first one does
// kSignalStopLimit after it came, wherever the run is.
void wait_for_stop_signals(std::function<void(int)> on_stop);

// Stops catching (both signals get their default action back and the
// cancel flag is let go); when a signal came, raises it again, so the
// process ends by it (standard output and error are flushed first).
// Otherwise returns.
void stop_catching_interrupts();

// Flushes standard output and error, gives `signal` its default action back
// and raises it, so the process ends by the signal that asked it to.
void end_by_signal(int signal);

}  // namespace ovrane::cli
