/*
 * Runs a DevTools session in which the calling thread does both halves of the work: it writes a
 * command with a new id, then reads messages until the reply with that id arrives. Messages read
 * before that reply go to a small event handler on the same thread and under the same deadline.
 * Failures are sorted into browser faults and card script faults where they are detected. Commands
 * meant for the page carry the session id that open_card_page stores, so it has to succeed before
 * a script can be evaluated.
 */
#include "web/devtools.hpp"

#include <cmath>
#include <utility>

namespace ovrane::web {

using nlohmann::json;

namespace {

std::string stopped_answering(std::string_view client_text) {
    return "The card engine stopped answering (" + std::string(client_text) + ").";
}

// Covers a lost connection, a message that does not parse and a reply that carries an error.
std::unexpected<DevToolsError> browser_fault(std::string message) {
    return std::unexpected(DevToolsError{DevToolsFault::Browser, std::move(message)});
}

// Covers a reply that missed the deadline and an exception raised by the evaluated script.
std::unexpected<DevToolsError> script_fault(std::string message) {
    return std::unexpected(DevToolsError{DevToolsFault::CardScript, std::move(message)});
}

// A text member of an object, or nothing.
const std::string* text_at(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    // The pointer looks into the caller's object, so that object has to outlive every use of the
    // text.
    return it->get_ptr<const std::string*>();
}

// Answers an event that the browser sent while a command was waiting. Only
// two need an answer: an open dialog would block the page's script, and a
// paused request would hang until the browser gives up on it.
std::expected<void, std::string> answer_event(CardEngine& engine, const json& message, Deadline deadline) {
    const std::string* method = text_at(message, "method");
    // Late replies land here too, including the replies to the answers sent below. They have no
    // method and are dropped.
    if (!method) return {};
    if (*method == "Page.javascriptDialogOpening") {
        json answer = {{"method", "Page.handleJavaScriptDialog"}, {"params", {{"accept", true}}}};
        // Only sends, without waiting for the reply. Waiting here through call would start a
        // second read loop that could swallow the reply the outer call is waiting for.
        if (auto sent = engine.send_until(std::move(answer), true, deadline); !sent) return std::unexpected(sent.error());
    } else if (*method == "Fetch.requestPaused") {
        json request_id = nullptr;
        if (auto params = message.find("params"); params != message.end() && params->is_object()) {
            if (auto id = params->find("requestId"); id != params->end()) request_id = *id;
        }
        json answer = {{"method", "Fetch.failRequest"},
                       {"params", {{"errorReason", "BlockedByClient"}, {"requestId", std::move(request_id)}}}};
        if (auto sent = engine.send_until(std::move(answer), true, deadline); !sent) return std::unexpected(sent.error());
    }
    return {};
}

}  // namespace

std::string compact_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Each send gets the full call_timeout of its own, whereas call passes one deadline to everything
// it sends.
std::expected<std::uint64_t, std::string> CardEngine::send(json message, bool to_page) {
    return send_until(std::move(message), to_page, DeadlineClock::now() + call_timeout);
}

std::expected<std::uint64_t, std::string> CardEngine::send_until(json message, bool to_page, Deadline deadline) {
    // The id is used up even when the send then fails, so ids may have gaps but do not repeat:
    // after a failed message 4 the next one is 5.
    const std::uint64_t id = ++last_id;
    message["id"] = id;
    if (to_page) message["sessionId"] = session_id;
    // call dereferences the socket only after this function has succeeded, so this check protects
    // its read loop as well.
    if (!socket) return std::unexpected(stopped_answering("not connected"));
    if (auto written = websocket_send_text(*socket, compact_json(message), deadline); !written)
        return std::unexpected(stopped_answering(written.error()));
    return id;
}

std::expected<json, DevToolsError> CardEngine::call(std::string_view method, json params, bool to_page) {
    // One deadline for the whole command: events keep arriving while a page
    // misbehaves (a script that opens alert after alert), and they must not
    // extend the wait.
    const Deadline deadline = DeadlineClock::now() + call_timeout;
    json message = {{"method", std::string(method)}, {"params", std::move(params)}};
    auto id = send_until(std::move(message), to_page, deadline);
    if (!id) return browser_fault(id.error());

    for (;;) {
        auto received = websocket_receive(*socket, deadline);
        if (!received) {
            if (received.error().timed_out) return script_fault(std::string(kScriptTooLongMessage));
            return browser_fault(stopped_answering(received.error().text));
        }
        // Binary messages cannot hold a JSON reply and are skipped, but the deadline keeps
        // running.
        if (!received->is_text) continue;

        json reply;
        try {
            reply = json::parse(received->payload);
        } catch (const json::exception& error) {
            return browser_fault(std::string(error.what()));
        }

        if (reply.is_object()) {
            auto reply_id = reply.find("id");
            // The parser stores a non-negative whole number as unsigned, so when waiting for id 3
            // only a plain 3 matches; 3.0, -3 or the string "3" do not.
            if (reply_id != reply.end() && reply_id->is_number_unsigned() &&
                reply_id->get<std::uint64_t>() == *id) {
                // An error member is looked for before the result. Without a message text, a
                // failed Page.enable reads "Page.enable: failed".
                if (auto error = reply.find("error"); error != reply.end()) {
                    const std::string* text = text_at(*error, "message");
                    return browser_fault(std::string(method) + ": " + (text ? *text : std::string("failed")));
                }
                if (auto result = reply.find("result"); result != reply.end()) return *result;
                return json(nullptr);
            }
        }
        if (auto answered = answer_event(*this, reply, deadline); !answered) {
            // Answering a dialog can be what runs into the deadline; it is
            // still the page that held the command too long.
            if (DeadlineClock::now() >= deadline) return script_fault(std::string(kScriptTooLongMessage));
            return browser_fault(answered.error());
        }
    }
}

// A script that throws still gets a successful protocol reply, so call reports no error and the
// exceptionDetails member has to be checked here. returnByValue asks for the value itself as JSON
// instead of a handle to an object inside the page.
std::expected<json, DevToolsError> CardEngine::evaluate(std::string_view script, bool await_promise) {
    json params = {{"awaitPromise", await_promise}, {"expression", std::string(script)}, {"returnByValue", true}};
    auto value = call("Runtime.evaluate", std::move(params), true);
    if (!value) return std::unexpected(std::move(value.error()));
    if (value->is_object()) {
        if (auto details = value->find("exceptionDetails"); details != value->end()) {
            std::string why = "error";
            const std::string* description = nullptr;
            if (details->is_object()) {
                if (auto exception = details->find("exception"); exception != details->end())
                    description = text_at(*exception, "description");
            }
            // The exception's own description is preferred, then the general text, then the word
            // "error". With no description and the text "Uncaught", the message is "The card's
            // script failed: Uncaught".
            if (description) {
                why = *description;
            } else if (const std::string* text = text_at(*details, "text")) {
                why = *text;
            }
            return script_fault("The card's script failed: " + why);
        }
        if (auto result = value->find("result"); result != value->end() && result->is_object()) {
            if (auto inner = result->find("value"); inner != result->end()) return *inner;
        }
    }
    return json(nullptr);
}

// The order matters: the target id is needed to attach, and the session id from attaching must be
// stored before the first command with to_page set, because send_until copies it into the message.
std::expected<void, std::string> open_card_page(CardEngine& engine) {
    auto target = engine.call("Target.createTarget", {{"url", "about:blank"}}, false);
    if (!target) return std::unexpected(target.error().message);
    const std::string* target_id = text_at(*target, "targetId");
    if (!target_id) return std::unexpected(std::string("No page"));

    auto attached = engine.call("Target.attachToTarget", {{"flatten", true}, {"targetId", *target_id}}, false);
    if (!attached) return std::unexpected(attached.error().message);
    const std::string* session = text_at(*attached, "sessionId");
    if (!session) return std::unexpected(std::string("No session"));
    engine.session_id = *session;

    if (auto enabled = engine.call("Page.enable", json::object(), true); !enabled)
        return std::unexpected(enabled.error().message);
    json patterns = json::array({json::object({{"urlPattern", "*"}})});
    // Paused requests are refused only while some call is reading the socket. One that pauses
    // between two calls waits until the next call reads its event.
    if (auto fetch = engine.call("Fetch.enable", {{"patterns", std::move(patterns)}}, true); !fetch)
        return std::unexpected(fetch.error().message);
    json transparent = {{"a", 0u}, {"b", 0u}, {"g", 0u}, {"r", 0u}};
    if (auto background =
            engine.call("Emulation.setDefaultBackgroundColorOverride", {{"color", std::move(transparent)}}, true);
        !background)
        return std::unexpected(background.error().message);
    return {};
}

json device_metrics_params(std::uint32_t width, std::uint32_t height, float scale) {
    const double wide = static_cast<double>(scale);
    // JSON has no infinity or NaN, so such a scale becomes null. Widening keeps the float's exact
    // value: 1.5 stays 1.5, but 0.1 is written as 0.10000000149011612.
    json factor = std::isfinite(wide) ? json(wide) : json(nullptr);
    return {{"deviceScaleFactor", std::move(factor)}, {"height", height}, {"mobile", false}, {"width", width}};
}

}  // namespace ovrane::web
