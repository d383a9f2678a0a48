#pragma once
// Why a download failed, told the same way for every download the program
// makes (web fonts, the card engine, the vector engine, the offline voices,
// the Python packages): the server could not be reached (no network, no name
// resolution, connection refused, out of time) or it answered that what was
// asked for is not there. Also a quick look whether a server answers at all,
// and what this process learnt about that, so that a server found unreachable
// is not waited for again and again.
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace ovrane::foundation {

enum class DownloadFailure {
    Unreachable,  // the server could not be reached
    NotFound,     // the server answered with an error: there is no such file
    Other,        // anything else (a disk full, a bad certificate...)
};

// How long curl may take to connect (name resolution and secure channel
// included) before it gives up: without a network a download fails within
// this time instead of its whole transfer limit.
inline constexpr std::string_view kConnectSeconds = "10";
// The arguments of a download with curl: "-sfL" (quiet, an HTTP error fails,
// redirects are followed), "--connect-timeout" with the limit above, then
// the download's own.
std::vector<std::string> curl_args(std::initializer_list<std::string> rest);

// What a curl run that did not succeed tells (run with "-f", so an HTTP error
// is an exit status of its own). A curl that this process ended for running
// out of time counts as unreachable.
DownloadFailure curl_failure(const platform::ExitStatus& status);

// What the output of a failed installer run (pip, uv, git, the model hub's
// tool) says about the network: Unreachable when it reports a failed
// connection or name resolution, NotFound when the index or server said it
// has no such package or file, else Other.
DownloadFailure installer_failure(std::string_view output);

// "Couldn't reach {what}: the network is unreachable."
std::string unreachable_text(std::string_view what);

// The scheme, host and port of an address ("https://pypi.org" for
// "https://pypi.org/simple/"): what reachability is remembered by.
std::string address_origin(std::string_view address);

enum class Reach { Reachable, Unreachable };

// Asks the address once with a short connection limit (curl, no transfer
// worth waiting for): any answer of its server, an HTTP error included,
// counts as reachable; no answer (a failed connection or name resolution, a
// secure channel that cannot be set up or trusted, out of time) as not. A
// curl that cannot be started tells nothing and counts as reachable (the
// real download then says what is wrong). The answer is remembered for the
// address's origin.
Reach probe_reach(std::string_view address);

// What this process last learnt about the address's origin (a probe or a
// download that could not connect): nothing when it never tried.
std::optional<Reach> remembered_reach(std::string_view address);
// Records what a download found out about the address's origin.
void remember_reach(std::string_view address, Reach reach);
// Forgets everything learnt (tests start afresh).
void forget_reach();

// The number of probes this process has run (tests count attempts with it).
unsigned probes_run();

}  // namespace ovrane::foundation
