#include "service/routes.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <new>
#include <random>

#include <sys/random.h>
#include <unistd.h>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "foundation/version.hpp"
#include "mcp/json_text.hpp"
#include "mcp/service_port.hpp"
#include "mcp/status.hpp"
#include "mcp/wire.hpp"
#include "platform/stop_request.hpp"
#include "service/held_bytes.hpp"
#include "service/local_check.hpp"

namespace ovrane::service {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

json rpc_error(int code, std::string_view message) { return mcp::error_reply(code, message); }

HttpResponse busy() { return make_json_response(500, json{{"error", "busy"}}); }

std::uint64_t kernel_random_u64() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) break;
    }
    // getrandom only fails on kernels older than 3.17; random_device reads
    // the same source there.
    if (got < sizeof value) value = (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
    return value;
}

bool opens_session(const json& message) {
    if (!message.is_object()) return false;
    const auto method = message.find("method");
    return method != message.end() && method->is_string() && *method == "initialize";
}

// The session a request talks to, or the reply that ends it early.
struct Found {
    std::string id;
    SessionSlot session;
};

std::variant<Found, HttpResponse> find_session(const HttpRequest& request, ServiceState& state, bool opening) {
    auto outcome = state.sessions.with([&](std::map<std::string, SessionEntry>& table) -> std::variant<Found, HttpResponse> {
        const auto now = Clock::now();
        if (opening) {
            if (table.size() >= kSessionLimit) {
                const auto oldest = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
                    return a.second.last_used < b.second.last_used;
                });
                state.calls.forget_session(oldest->first);
                table.erase(oldest);
            }
            Found found{new_session_id(state.next_session.fetch_add(1)),
                        std::make_shared<platform::Guarded<mcp::McpSession>>(mcp::new_mcp_session(std::nullopt))};
            table[found.id] = SessionEntry{found.session, now};
            state.calls.open_session(found.id);
            return found;
        }
        const auto header = request.headers.find("mcp-session-id");
        const std::string id = header == request.headers.end() ? std::string("default") : header->second;
        if (auto it = table.find(id); it != table.end()) {
            it->second.last_used = now;
            return Found{id, it->second.session};
        }
        if (id != "default")
            return make_json_response(404, rpc_error(-32001, "Session not found. Initialize again."));
        Found found{id, std::make_shared<platform::Guarded<mcp::McpSession>>(mcp::new_mcp_session(std::nullopt))};
        table[id] = SessionEntry{found.session, now};
        state.calls.open_session(id);
        return found;
    });
    if (!outcome) return busy();
    return std::move(*outcome);
}

// What running one tool call on a session came to.
struct ToolCallEnd {
    // The session's lock was broken by a failed holder: nothing ran.
    bool session_broken = false;
    // The reply's JSON text: none for a cancelled call and for one without
    // an id; the refusal for a request whose id a call of the session still
    // runs under.
    std::optional<std::string> reply{};
};

// Runs a "tools/call" message on the session, listed in the service's call
// table while it waits and runs, so that a cancellation reaches it.
ToolCallEnd run_tool_call(const json& message, const Found& session, ServiceState& state, const mcp::Notify& notify) {
    // A call without an id can't be cancelled by the client, but ending its
    // session or the service stops it too.
    auto entry = state.calls.enter(session.id, message);
    if (!entry) return ToolCallEnd{.reply = mcp::write_json_compact(entry.error())};
    const std::shared_ptr<mcp::CallControl>& control = entry->control;
    // A session ended after this request found it but before the call was
    // listed stops the call here: ending the session lists out the session
    // first and then stops the calls listed, so one of the two sees it.
    const bool session_open = state.sessions.with([&](const std::map<std::string, SessionEntry>& table) {
        const auto it = table.find(session.id);
        return it != table.end() && it->second.session == session.session;
    }).value_or(false);
    if (!session_open) control->stop();
    auto answer = session.session->with([&](mcp::McpSession& held) -> std::optional<std::string> {
        return control->cancelled() ? std::nullopt : mcp::handle_tool_message(held, message, control, notify);
    });
    state.calls.leave(*entry);
    if (!answer) return ToolCallEnd{.session_broken = true};
    return ToolCallEnd{.reply = std::move(*answer)};
}

// Whether the client takes a stream of server-sent events as a reply.
bool accepts_event_stream(const HttpRequest& request) {
    const auto accept = request.headers.find("accept");
    return accept != request.headers.end() && accept->second.find("text/event-stream") != std::string::npos;
}

// One server-sent event carrying a message's JSON text, sent in pieces so
// that a large text is not copied.
bool send_event(const SendPiece& send, std::string_view text) {
    return send("event: message\ndata: ") && send(text) && send("\n\n");
}

// A tool call that asked for progress, answered as a stream of server-sent
// events: its progress notifications as they come, then its reply (none when
// it is cancelled). A reader that goes away doesn't stop the call: it is
// stopped by a cancellation, as over standard input and output.
HttpResponse streamed_tool_call(json message, const Found& session, ServiceState& state) {
    HttpResponse response{200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}}, {}};
    response.headers.emplace_back("Mcp-Session-Id", session.id);
    response.stream = [message = std::move(message), session, &state](const SendPiece& send) {
        // The progress watcher and the call's own thread both send.
        std::mutex sending;
        const auto send_text = [&](std::string_view text) {
            std::lock_guard guard(sending);
            (void)send_event(send, text);
        };
        const mcp::Notify notify = [&](const json& notification) { send_text(mcp::write_json_compact(notification)); };
        ToolCallEnd end = run_tool_call(message, session, state, notify);
        if (end.session_broken) {
            json failed{{"jsonrpc", "2.0"}, {"id", message.value("id", json(nullptr))},
                        {"error", {{"code", -32603}, {"message", "busy"}}}};
            notify(failed);
        } else if (end.reply) {
            send_text(*end.reply);
        }
    };
    return response;
}

// Ends a session: its calls, running or waiting, are stopped, and the
// answer waits until the running one has stopped, so that nothing it began
// (a video being written, say) goes on after the session is gone; but no
// longer than platform::kStopWaitLimit, so that a call that can't stop
// doesn't hold the answer too. Stopped, not cancelled: each still answers
// ("Cancelled.") on its own request, so a client waiting on one isn't left
// waiting for ever.
void end_session(const std::string& id, ServiceState& state) {
    SessionSlot ended;
    state.sessions.with([&](std::map<std::string, SessionEntry>& table) {
        if (auto it = table.find(id); it != table.end()) {
            ended = it->second.session;
            table.erase(it);
        }
    });
    if (!ended) return;
    state.calls.end_session(id);
    // The session is held for as long as a call runs on it.
    (void)ended->try_with_for(platform::kStopWaitLimit, [](mcp::McpSession&) {});
}

HttpResponse route(const HttpRequest& request, ServiceState& state) {
    const std::string& method = request.method;
    const std::string& path = request.path;
    if (path == "/mcp" && method == "POST") return handle_mcp_post(request, state);
    if (path == "/mcp" && method == "DELETE") {
        if (auto it = request.headers.find("mcp-session-id"); it != request.headers.end()) end_session(it->second, state);
        return HttpResponse{204, {}, {}};
    }
    if (path == "/mcp" && method == "GET") return HttpResponse{405, {{"Allow", "POST, DELETE"}}, {}};
    if (path == "/shutdown" && method == "POST") {
        state.stopping.store(true);
        return make_json_response(200, json{{"stopping", true}});
    }
    if (path == "/health" && method == "GET") return make_json_response(200, health_object(state));
    if (path == "/" && method == "GET")
        return HttpResponse{200,
                            {{"Content-Type", "text/plain; charset=utf-8"}},
                            fmt::format("{} {} service. MCP endpoint: {}\n", foundation::kProgramName, foundation::kVersion,
                                        service::service_endpoint(state.port))};
    return make_json_response(404, json{{"error", "Not found"}});
}

}  // namespace

std::string new_session_id(std::uint64_t number) {
    return fmt::format("{:016x}{:04x}", kernel_random_u64(), number);
}

json health_object(ServiceState& state) {
    json health = mcp::status_report();
    health["pid"] = ::getpid();
    health["uptime_secs"] =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - state.started).count();
    health["sessions"] = state.sessions.with([](const std::map<std::string, SessionEntry>& table) {
        return table.size();
    }).value_or(0);
    health["mcp"] = service::service_endpoint(state.port);
    return health;
}

HttpResponse handle_mcp_post(const HttpRequest& request, ServiceState& state) {
    // Bytes that aren't UTF-8 can't be a message; the client is told so, as
    // over standard input and output.
    if (!foundation::is_valid_utf8(request.body))
        return make_json_response(400, rpc_error(-32700, "Parse error: the body is not UTF-8 text"));
    auto value = mcp::parse_rpc_message(json_message_text(request.body));
    if (!value) return make_json_response(400, rpc_error(-32700, "Parse error"));
    const bool is_batch = value->is_array();
    const bool opening = is_batch ? std::any_of(value->begin(), value->end(), opens_session) : opens_session(*value);
    // A request that opens a session names its revision in the message;
    // every later one in its version header (2025-03-26 without one).
    std::string version(mcp::kUnnamedProtocolVersion);
    if (auto header = request.headers.find("mcp-protocol-version"); header != request.headers.end() && !opening) {
        if (!mcp::speaks_protocol_version(header->second))
            return make_json_response(
                400, mcp::error_reply(-32600, fmt::format("Unsupported protocol version {} in the MCP-Protocol-Version "
                                                          "header: this server speaks {}.",
                                                          mcp::write_json_compact(json(header->second.substr(0, 100))),
                                                          mcp::spoken_protocol_versions())));
        version = header->second;
    }
    // An empty batch is answered like a batch of notifications.
    if (is_batch)
        if (auto refused = mcp::refused_batch(*value, version, true)) return make_json_response(400, std::move(*refused));
    // The messages are moved out of the value, not copied: a body may be
    // tens of megabytes.
    std::vector<json> batch;
    if (is_batch) batch = std::move(value->get_ref<json::array_t&>());
    else batch.push_back(std::move(*value));

    auto found = find_session(request, state, opening);
    if (auto* reply = std::get_if<HttpResponse>(&found)) return std::move(*reply);
    const Found& session = std::get<Found>(found);

    // A session whose lock a failed holder broke answers nothing more.
    if (session.session->is_broken()) return busy();
    if (!is_batch && mcp::runs_tool(batch.front()) && mcp::progress_token(batch.front()) && accepts_event_stream(request))
        return streamed_tool_call(std::move(batch.front()), session, state);

    // Only tool calls need the session (and may wait for a call running on
    // it); everything else, cancellations included, is answered at once.
    std::vector<std::string> replies;
    for (const json& message : batch) {
        mcp::MessageStep step = mcp::next_message_step(message);
        if (auto* answer = std::get_if<mcp::AnswerNow>(&step)) {
            replies.push_back(mcp::write_json_compact(answer->reply));
            continue;
        }
        if (auto* cancel = std::get_if<mcp::CancelCall>(&step)) state.calls.cancel(session.id, cancel->request_id);
        if (!std::holds_alternative<mcp::RunTool>(step)) continue;
        ToolCallEnd end = run_tool_call(message, session, state, nullptr);
        if (end.session_broken) return busy();
        if (end.reply) replies.push_back(std::move(*end.reply));
    }

    HttpResponse response;
    if (replies.empty()) response = HttpResponse{202, {}, {}};
    else if (is_batch) response = make_json_text_response(200, mcp::json_array_text(std::move(replies)));
    else response = make_json_text_response(200, std::move(replies.front()));
    response.headers.emplace_back("Mcp-Session-Id", session.id);
    return response;
}

HttpResponse answer_request(const HttpRequest& request, ServiceState& state, Peer peer) {
    if (peer != Peer::ThisUser || !passes_local_check(request.headers))
        return make_json_response(403, json{{"error", "Only local programs can use the Ovrane service."}});
    try {
        return route(request, state);
    } catch (const std::bad_alloc&) {
        return no_room_for_request();
    } catch (const std::exception& error) {
        return make_json_response(500, json{{"error", error.what()}});
    } catch (...) {
        return make_json_response(500, json{{"error", "The request failed."}});
    }
}

}  // namespace ovrane::service
