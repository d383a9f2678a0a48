#pragma once
// SIGINT and SIGTERM in the headless modes: the first one asks the run in
// hand to stop, as a job's cancel file does, so that it can remove its
// temporary files and stop its helpers; the process then ends by that same
// signal, so whoever started it sees how it ended. A second signal ends the
// process at once.
#include <atomic>

namespace ovrane::cli {

// Installs the handlers; `cancel` (which must outlive the run) is set when a
// signal comes.
void catch_interrupts(std::atomic<bool>& cancel);

// The signal that came, or 0.
int caught_interrupt();

// Stops catching (both signals get their default action back and the
// cancel flag is let go); when a signal came, raises it again, so the
// process ends by it (standard output and error are flushed first).
// Otherwise returns.
void stop_catching_interrupts();

// Flushes standard output and error, gives `signal` its default action back
// and raises it, so the process ends by the signal that asked it to.
void end_by_signal(int signal);

}  // namespace ovrane::cli
