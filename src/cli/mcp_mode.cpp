#include "cli/mcp_mode.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/interrupts.hpp"
#include "foundation/unicode.hpp"
#include "mcp/call_control.hpp"
#include "mcp/call_table.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/json_text.hpp"
#include "mcp/session.hpp"
#include "mcp/wire.hpp"
#include "platform/channel.hpp"
#include "platform/fd.hpp"
#include "platform/os_error.hpp"
#include "platform/stop_request.hpp"
#include "web/card_render.hpp"

namespace ovrane::cli {

namespace {

using nlohmann::json;

// Reads lines from a descriptor: a line ends at a line feed (a carriage
// return before it goes too) or at the end of the input.
class LineReader {
public:
    // `wake`, when given, ends the input as soon as it becomes readable.
    explicit LineReader(int fd, int wake = -1) : fd_(fd), wake_(wake) {}

    // The next line, or nothing at the end of the input or on a read error.
    std::optional<std::string> next() {
        for (;;) {
            if (std::size_t end = buffer_.find('\n', scanned_); end != std::string::npos) {
                std::string line;
                if (end + 1 == buffer_.size()) {
                    // The line is all that was read: it is taken, not copied
                    // (a line may hold a text of tens of megabytes).
                    line = std::move(buffer_);
                    line.resize(end);
                    buffer_.clear();
                } else {
                    line = buffer_.substr(0, end);
                    buffer_.erase(0, end + 1);
                }
                scanned_ = 0;
                if (line.ends_with('\r')) line.pop_back();
                return line;
            }
            scanned_ = buffer_.size();
            if (ended_) {
                if (buffer_.empty()) return std::nullopt;
                std::string line = std::move(buffer_);
                buffer_.clear();
                scanned_ = 0;
                return line;
            }
            if (wake_ >= 0) {
                pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
                if (::poll(watched, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    ended_ = true;
                    continue;
                }
                if (watched[1].revents != 0) {
                    ended_ = true;
                    buffer_.clear();  // a half line is no request
                    continue;
                }
            }
            char chunk[65536];
            auto n = platform::read_some(fd_, chunk);
            if (!n || *n == 0)
                ended_ = true;
            else
                buffer_.append(chunk, *n);
        }
    }

private:
    int fd_;
    int wake_ = -1;
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool ended_ = false;
};

// The one writer of the reply stream: whole lines, one message each, in the
// order they were queued, from whichever thread produced them. A reader that
// went away is not its concern; the session ends when its input does.
struct LineWriter {
    // Each a message's JSON text, its line feed added as it is written (a
    // tool's answer may be as large as a project: it is never copied).
    platform::Sender<std::string> lines;
    std::thread thread;
    // Ready once the stream is closed and everything sent on it written.
    std::future<void> drained{};

    void send(const json& message) const { send_text(mcp::write_json_compact(message)); }
    void send_text(std::string text) const { (void)lines.send(std::move(text)); }
};

LineWriter start_line_writer(int out) {
    auto [sender, receiver] = platform::Channel<std::string>::unbounded();
    std::promise<void> done;
    LineWriter writer{std::move(sender), {}, done.get_future()};
    writer.thread = std::thread([out, lines = std::move(receiver), done = std::move(done)]() mutable {
        while (auto line = lines.receive())
            if (platform::write_all(out, *line)) (void)platform::write_all(out, "\n");
        done.set_value();
    });
    return writer;
}

// Where the reply to one message goes (nothing when it gets none), as the
// JSON text to send: the reply stream, or its place in the reply to its batch.
using Answer = std::function<void(std::optional<std::string> reply)>;

// A tool call waiting for the session or running on it.
struct QueuedCall {
    json message;
    mcp::CallTable::Entry entry;
    std::uint64_t serial = 0;  // its place among the calls read
};

// The replies to the messages of one batch, written as one array once the
// last of them has answered: some are tool calls, answered in their turn on
// the thread that runs the calls. A batch whose messages all go without a
// reply gets none.
struct BatchReplies {
    std::mutex lock;
    std::vector<std::optional<std::string>> replies;
    std::size_t unanswered = 0;

    explicit BatchReplies(std::size_t size) : replies(size), unanswered(size) {}

    // The reply to the message at `place`; the whole batch's when it was the last.
    std::optional<std::string> settle(std::size_t place, std::optional<std::string> reply) {
        std::lock_guard guard(lock);
        replies[place] = std::move(reply);
        if (--unanswered > 0) return std::nullopt;
        std::vector<std::string> answered;
        for (auto& one : replies)
            if (one) answered.push_back(std::move(*one));
        if (answered.empty()) return std::nullopt;
        return mcp::json_array_text(std::move(answered));
    }
};

// A tool call read and not answered yet.
struct PendingCall {
    std::optional<json> id{};  // none for a call without one
    Answer answer{};
};

// What the reading thread and the thread running the calls share.
struct LineSession {
    LineWriter writer;
    // The calls of the session by request id, so that a cancellation
    // reaches the one it names, queued or running, or waits for it.
    mcp::CallTable calls{};
    // The tool calls read and not answered, by the order they were read in:
    // once the session gives up on a call that can't stop, each of them is
    // answered as stopped rather than not at all.
    std::mutex answering{};
    std::map<std::uint64_t, PendingCall> pending{};
    std::uint64_t next_serial = 0;
    // Set when the session gave up: only it writes from then on.
    bool given_up = false;

    explicit LineSession(LineWriter started) : writer(std::move(started)) {}

    std::uint64_t expect(std::optional<json> id, Answer answer) {
        std::lock_guard guard(answering);
        pending.emplace(++next_serial, PendingCall{std::move(id), std::move(answer)});
        return next_serial;
    }

    // The reply of the call read as `serial`, unless the session gave up.
    void settle(std::uint64_t serial, std::optional<std::string> reply) {
        std::lock_guard guard(answering);
        if (given_up) return;
        auto call = pending.find(serial);
        if (call == pending.end()) return;
        Answer answer = std::move(call->second.answer);
        pending.erase(call);
        answer(std::move(reply));
    }

    void notify(const json& notification) {
        std::lock_guard guard(answering);
        if (!given_up) writer.send(notification);
    }

    // Leaves the calls still running or waiting: each is answered as a
    // stopped call is, in the order they were read, and the reply stream is
    // closed once that is queued. Nothing the calls do later is sent.
    void give_up() {
        std::lock_guard guard(answering);
        given_up = true;
        for (auto& [serial, call] : pending) {
            std::optional<std::string> reply;
            if (call.id) reply = mcp::write_tool_reply(*call.id, std::unexpected(std::string(mcp::kCancelledText)));
            call.answer(std::move(reply));
        }
        pending.clear();
        writer.lines = {};
    }
};

}  // namespace

std::expected<ProtocolStreams, std::string> claim_protocol_streams() {
    std::fflush(stdout);
    ProtocolStreams streams{platform::Fd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)),
                            platform::Fd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3))};
    if (!streams.in || !streams.out) return std::unexpected(platform::os_error_text(errno));
    platform::Fd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null) return std::unexpected(platform::os_error_text(errno));
    if (::dup2(null.get(), STDIN_FILENO) < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return std::unexpected(platform::os_error_text(errno));
    return streams;
}

bool serve_mcp_lines(const std::optional<std::string>& project_path, int in, int out,
                     std::atomic<bool>* interrupted, int stop_wake) {
    // Held by this thread and by the one running the calls, so that a call
    // that can't stop may be left running with what it uses.
    auto shared = std::make_shared<LineSession>(start_line_writer(out));
    LineWriter& writer = shared->writer;
    mcp::CallTable& calls = shared->calls;
    // Tool calls run one after another on a thread of their own, which
    // holds the session; this thread keeps reading, so ping, initialize,
    // listings and cancellations are answered while a call runs.
    auto [queue, queued] = platform::Channel<QueuedCall>::unbounded();
    std::promise<void> runner_done;
    std::future<void> runner_ended = runner_done.get_future();
    std::thread runner([shared, project_path, done = std::move(runner_done), queued = std::move(queued)]() mutable {
        mcp::McpSession session = mcp::new_mcp_session(project_path);
        const mcp::Notify notify = [&shared](const json& notification) { shared->notify(notification); };
        while (auto call = queued.receive()) {
            std::optional<std::string> reply;
            if (!call->entry.control->cancelled())
                reply = mcp::handle_tool_message(session, call->message, call->entry.control, notify);
            shared->calls.leave(call->entry);
            shared->settle(call->serial, std::move(reply));
        }
        done.set_value();
    });

    // Every message is taken the same way, alone or in a batch.
    calls.open_session({});
    std::string version(mcp::kUnnamedProtocolVersion);
    const auto take = [&](json message, const Answer& answer) {
        mcp::MessageStep step = mcp::next_message_step(message);
        if (auto* now = std::get_if<mcp::AnswerNow>(&step)) {
            // Batches come and go with the revision the client settles on.
            if (message.is_object() && message.value("method", json()) == "initialize" && now->reply.contains("result"))
                version = now->reply["result"].value("protocolVersion", version);
            return answer(mcp::write_json_compact(now->reply));
        }
        if (auto* cancel = std::get_if<mcp::CancelCall>(&step)) calls.cancel({}, cancel->request_id);
        if (!std::holds_alternative<mcp::RunTool>(step)) return answer(std::nullopt);
        // A call without an id can't be named by a cancellation, but the
        // session's end stops it too.
        auto entry = calls.enter({}, message);
        if (!entry) return answer(mcp::write_json_compact(entry.error()));
        std::optional<json> id;
        if (auto found = message.find("id"); found != message.end()) id = *found;
        const std::uint64_t serial = shared->expect(std::move(id), answer);
        (void)queue.send(QueuedCall{std::move(message), std::move(*entry), serial});
    };

    LineReader lines(in, stop_wake);
    while (auto line = lines.next()) {
        // A line that is not UTF-8 can't be a message, but the ones after it
        // may be: it gets its parse error like any other line that isn't JSON.
        const bool utf8 = foundation::is_valid_utf8(*line);
        if (utf8 && foundation::trim_white_space(*line).empty()) continue;
        auto message = utf8 ? mcp::parse_rpc_message(*line)
                            : std::expected<json, std::string>(std::unexpected("the line is not UTF-8 text"));
        if (!message) {
            writer.send(json{{"jsonrpc", "2.0"},
                             {"id", nullptr},
                             {"error", {{"code", -32700}, {"message", "Parse error: " + message.error()}}}});
            continue;
        }
        if (!message->is_array()) {
            take(std::move(*message), [shared](std::optional<std::string> reply) {
                if (reply) shared->writer.send_text(std::move(*reply));
            });
            continue;
        }
        if (auto refused = mcp::refused_batch(*message, version, false)) {
            writer.send(*refused);
            continue;
        }
        auto batch = std::make_shared<BatchReplies>(message->size());
        for (std::size_t place = 0; place < message->size(); ++place)
            take(std::move((*message)[place]), [shared, batch, place](std::optional<std::string> reply) {
                if (auto all = batch->settle(place, std::move(reply))) shared->writer.send_text(std::move(*all));
            });
    }

    // The input is over: the client has sent its last request, and may
    // still read (a script that writes its requests and closes its end at
    // once). The calls read run on and answer in turn. One still running
    // after kEndOfInputGrace (an export, say) is stopped as a cancel stops
    // it: the export ends without its video, removing its temporary files
    // and its ffmpeg, a change not yet written is not, calls still waiting
    // start stopped, and each answers "Cancelled.". SIGTERM or SIGINT stops
    // them at once.
    const auto input_ended = std::chrono::steady_clock::now();
    queue = {};
    // Without a signal thread (stop_wake), the signals are caught only now:
    // while the input is open, Ctrl-C ends the server at once.
    if (interrupted && stop_wake < 0) catch_interrupts(*interrupted);
    const auto asked_to_stop = [&] { return interrupted && interrupted->load(); };
    bool ended = false;
    while (!ended && !asked_to_stop() && std::chrono::steady_clock::now() < input_ended + kEndOfInputGrace)
        ended = runner_ended.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
    if (!ended) {
        calls.stop_all();
        // A stopped call ends soon; one stuck where a stop can't reach it
        // is left behind at the limit, with what it uses, once every call
        // not answered yet has been answered as stopped.
        const auto limit = asked_to_stop() ? std::chrono::steady_clock::now() + platform::kStopWaitLimit
                                           : input_ended + kEndOfInputLimit;
        ended = runner_ended.wait_until(limit) == std::future_status::ready;
    }
    if (!ended) {
        shared->give_up();
        // A reader that has stopped reading can't hold the process.
        (void)writer.drained.wait_for(std::chrono::milliseconds(500));
        runner.detach();
        writer.thread.detach();
        return false;
    }
    runner.join();
    writer.lines = {};
    writer.thread.join();
    return true;
}

std::optional<std::string> mcp_start_refused(const std::string& project_path) {
    // A missing file is the project the session will start there.
    struct stat info {};
    if (::stat(project_path.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
    // Anything else that isn't a project would leave the agent working on
    // a new file of another name without a word.
    auto loaded = mcp::load_project_file(project_path);
    if (loaded) return std::nullopt;
    return fmt::format("Couldn't start the MCP server on {}: {}", project_path, loaded.error());
}

int run_mcp_server(const std::optional<std::string>& project_path) {
    if (project_path) {
        if (auto refused = mcp_start_refused(*project_path)) {
            platform::print_quietly(stderr, *refused + "\n");
            return 1;
        }
    }
    auto streams = claim_protocol_streams();
    if (!streams) {
        std::fprintf(stderr, "Couldn't start the MCP server: %s\n", streams.error().c_str());
        return 1;
    }
    // SIGTERM and SIGINT end the server at once: the running call is
    // stopped as the end of the input stops a late one, and so removes its
    // temporary files and children, before the process ends by the signal.
    // One thread waits for the signals; every other thread has them blocked
    // (children get them back unblocked), so none is killed midway.
    static std::atomic<bool> interrupted{false};
    auto wake = platform::make_pipe();
    if (!wake) {
        std::fprintf(stderr, "Couldn't start the MCP server: %s\n", wake.error().c_str());
        return 1;
    }
    wait_for_stop_signals([wake_end = wake->write.release()](int) {
        interrupted.store(true);
        (void)platform::write_all(wake_end, "x");
    });
    const bool calls_ended =
        serve_mcp_lines(project_path, streams->in.get(), streams->out.get(), &interrupted, wake->read.get());
    web::close_card_engine();
    // Ends by the signal that asked, if one did, now that the calls are over.
    if (const int signal = caught_interrupt()) end_by_signal(signal);
    // A call left running is cut off here, before anything it uses is
    // destroyed under it.
    if (!calls_ended) {
        std::fflush(stderr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace ovrane::cli
