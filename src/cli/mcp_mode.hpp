#pragma once
// The MCP server on standard input and output: one session, one JSON-RPC
// message per line in, one compact reply line out.
#include <atomic>
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "platform/fd.hpp"

namespace ovrane::cli {

// The agent's message stream, moved off the standard descriptors.
struct ProtocolStreams {
    platform::Fd in;
    platform::Fd out;
};

// Takes private copies of standard input and output for the protocol, then
// points descriptor 0 at /dev/null and descriptor 1 at standard error, so
// that no child process or library can read the agent's messages or write
// into the reply stream.
std::expected<ProtocolStreams, std::string> claim_protocol_streams();

// How long the calls read before the end of the input run on: a call still
// running then is stopped. And when the session gives up on one that
// doesn't stop, well before the client's usual wait of five seconds.
inline constexpr std::chrono::milliseconds kEndOfInputGrace{2500};
inline constexpr std::chrono::milliseconds kEndOfInputLimit{4000};

// Answers the messages read from `in` on `out` until the input ends or
// breaks; every call read is answered. Ping, initialize, listings and
// cancellations are answered while a tool runs. After the end of the input
// the calls read run on in turn; one still queued or running
// kEndOfInputGrace later is stopped (it answers "Cancelled.", or what it
// had finished). When `interrupted` is given without `stop_wake`, SIGTERM
// and SIGINT are caught once the input has ended and set it. `stop_wake`,
// when given, is a descriptor that becomes readable when a signal thread has
// set `interrupted`: the input then counts as ended at once, and the calls
// are stopped at once, even while the client keeps its end open. A stopped
// call is waited for until kEndOfInputLimit after the end of the input (for
// platform::kStopWaitLimit after a signal): false when one was left running
// then, every call not answered yet being answered "Cancelled." (the caller
// ends the process rather than return).
bool serve_mcp_lines(const std::optional<std::string>& project_path, int in, int out,
                     std::atomic<bool>* interrupted = nullptr, int stop_wake = -1);

// Why the server must not start on `project_path`, or nothing: a file that
// is there but can't be read as a project (a device, a pipe, a folder,
// someone's other file). A missing file may be started as a new project.
std::optional<std::string> mcp_start_refused(const std::string& project_path);

// The whole mode: refuses a project it can't read, claims the streams, serves, closes the card engine;
// answers the exit status.
int run_mcp_server(const std::optional<std::string>& project_path);

}  // namespace ovrane::cli
