/*
 * Brings the service's state up to date, lays the window out from a ConnectInputs value built for
 * this frame, and acts on the clicks only after the ImGui window has ended. The layout functions
 * take no EditorApp: a click leaves its wish in ConnectRequests, which connect_window carries out.
 * The port probe runs on a detached thread and answers through a channel, while installing or
 * removing the service runs as the task named "service". That task and app.service_state together
 * decide whether the service row shows a spinner, the running mark or the start button.
 */
#include "windows/connect_window.hpp"

#include <thread>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include "app/tasks.hpp"
#include "foundation/unicode.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "jobs/background_export.hpp"
#include "mcp/service_port.hpp"
#include "service/control.hpp"
#include "windows/window_frame.hpp"

namespace ovrane::windows {

namespace {

// Counted from the moment a probe is sent, not from its answer, on the clock of ui.input.time.
constexpr double PROBE_EVERY_SECS = 3.0;

// A read-only text box as wide as the window, `rows` lines high (one line:
// a single-line box). The text can be selected and copied, not changed.
void read_only_box(gui::Ui& ui, const char* id, const std::string& text, int rows) {
    // InputText wants a string it could write to, so it gets a copy made for this frame; the
    // caller's text stays const.
    std::string shown = text;
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (rows > 1) {
        // The frame padding counts twice, above and below the text, so that `rows` whole lines fit
        // inside.
        const float height = ImGui::GetTextLineHeight() * float(rows) + ImGui::GetStyle().FramePadding.y * 2.0f;
        ImGui::InputTextMultiline(id, &shown, ImVec2(-FLT_MIN, height), ImGuiInputTextFlags_ReadOnly);
    } else {
        ImGui::InputText(id, &shown, ImGuiInputTextFlags_ReadOnly);
    }
    ui.record_widget(text);
}

void gap(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

// The service's state, asked on a thread of its own at most every 3 seconds
// while the window is open; the answer is picked up by a later frame.
void service_probe_step(app::EditorApp& app, double now) {
    // The receiver doubles as the mark that a probe is out. It is dropped on an answer or a
    // disconnect and kept while the channel is merely empty.
    if (app.service_probe) {
        auto answer = app.service_probe->try_receive();
        if (answer) {
            app.service_state = *answer ? app::ServiceState::Running : app::ServiceState::Stopped;
            app.service_probe.reset();
        } else if (answer.error() == platform::ReceiveError::Disconnected) {
            // The thread ended without answering. The state stays as it was; if it is still
            // Unknown, the code below sends a new probe in this same call.
            app.service_probe.reset();
        }
    }
    // One probe at a time, and none while a start or stop is listed, because its answer could be
    // outdated by the time it is read.
    if (app.service_probe || app::task_listed(app, "service")) return;
    // An unknown state is probed without waiting. Otherwise, after a probe sent at 10.0, a frame
    // at 13.0 still returns here and one at 13.1 goes on.
    if (app.service_state != app::ServiceState::Unknown && now - app.service_probed_at <= PROBE_EVERY_SECS) return;
    auto [tx, rx] = platform::Channel<bool>::unbounded();
    app.service_probe = std::move(rx);
    app.service_probed_at = now;
    // The thread holds its own sender and a copy of app.gui but no reference to app, so it does
    // not depend on the window staying open.
    std::thread([tx = std::move(tx), gui = app.gui] {
        // The repaint is requested only if the send succeeded: it brings a frame that collects the
        // answer even when there is no input. With the receiver dropped, nobody waits for one.
        if (tx.send(mcp::running_service_port().has_value()) && gui) gui->request_repaint();
    }).detach();
}

// Folds success and failure into one ServiceDone, holding either the outcome's value or its error,
// so the task has a single kind of result.
app::TaskResult run_service_command_task(bool start) {
    auto outcome = start ? service::install_service() : service::uninstall_service();
    return app::task::ServiceDone{outcome ? std::move(*outcome) : std::move(outcome.error())};
}

}  // namespace

std::string shell_quoted_path(std::string_view path) {
    if (path.find_first_of("\"'$`\\") == std::string_view::npos) return fmt::format("\"{}\"", path);
    std::string quoted = "'";
    // Between single quotes a POSIX shell takes everything literally except the single quote,
    // which cannot be escaped there. Each one therefore closes the string, adds an escaped quote
    // and opens it again: it's becomes 'it'\''s'.
    for (char c : path) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

ConnectTexts connect_texts(std::string_view program, std::uint16_t port) {
    // Dumping a JSON string adds the surrounding quotes and the escapes, so a backslash in the
    // path comes out doubled. The replace handler substitutes invalid UTF-8, where the default one
    // would throw.
    const std::string json_path =
        nlohmann::json(std::string(program)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ConnectTexts texts;
    // Doubled braces are fmt's spelling of a single one. The command's placeholder has no quotes
    // around it because json_path brings its own.
    texts.config_block = fmt::format(
        "{{\n  \"mcpServers\": {{\n    \"ovrane\": {{\n      \"command\": {},\n      \"args\": [\"--mcp\"]\n    }}\n  }}\n}}",
        json_path);
    // The bare -- ends the options of the claude command, so --mcp is passed on to this program.
    texts.local_command = fmt::format("claude mcp add ovrane -- {} --mcp", shell_quoted_path(program));
    texts.always_on_command =
        fmt::format("claude mcp add --transport http ovrane {}", fmt::format("http://127.0.0.1:{}/mcp", port));
    return texts;
}

// Busy wins over running, so neither button is offered during a change or before the state is
// known. The request is written only on a click; otherwise it keeps the caller's value.
void connect_service_row_ui(gui::Ui& ui, bool busy, bool running, std::optional<bool>& service_request) {
    if (busy) {
        gui::spinner(ui);
    } else if (running) {
        gui::label(ui, "● Running", gui::rgb(40, 130, 80));
        ImGui::SameLine();
        if (gui::button(ui, "Turn off")) service_request = false;
    } else {
        if (gui::button(ui, "Keep running for agents")) service_request = true;
    }
}

void connect_agent_window_ui(gui::Ui& ui, const ConnectInputs& inputs, ConnectRequests& requests) {
    const gui::TextStyle wrapped{.wrapped = true};
    const gui::TextStyle strong{.tone = gui::Tone::Strong};
    gui::text(ui,
              "Ovrane is an MCP server. Any local agent that speaks MCP (Claude Code, Claude Desktop, Cursor, and "
              "others) can build animations and presentations with it: add text, drawings, slides and HTML cards, "
              "pick animations and fonts, make voice-overs and music, look at frames and export the video.",
              wrapped);
    gap(6.0f);
    gui::text(ui, "Add this to your agent's MCP settings:", strong);
    read_only_box(ui, "##config_block", inputs.texts.config_block, 7);
    if (gui::button(ui, "📋 Copy settings")) requests.copy = inputs.texts.config_block;
    gap(6.0f);
    gui::text(ui, "Or, for Claude Code, run:", strong);
    read_only_box(ui, "##local_command", inputs.texts.local_command, 1);
    if (gui::button(ui, "📋 Copy command")) requests.copy = inputs.texts.local_command;
    gap(10.0f);
    gap(3.0f);
    ImGui::Separator();
    gap(3.0f);
    gui::text(ui, "Always on", strong);
    gui::text(ui,
              "Keep Ovrane running in the background so agents can use it even when this window is closed. It "
              "starts when you log in, serves any number of agents at once, keeps the card engine warm, and lets "
              "long videos finish on their own.",
              wrapped);
    connect_service_row_ui(ui, inputs.service_busy, inputs.service_running, requests.service);
    // This command points at the service's own port, so it is offered only once the service is
    // known to run.
    if (inputs.service_running && !inputs.service_busy) {
        read_only_box(ui, "##always_on_command", inputs.texts.always_on_command, 1);
        if (gui::button(ui, "📋 Copy the always-on command")) requests.copy = inputs.texts.always_on_command;
    }
    gui::text(ui, "From a terminal: ovrane tools, ovrane card chart talk.strovel data=@numbers.txt, ovrane jobs.",
              {.tone = gui::Tone::Weak, .small = true, .wrapped = true});
    gap(6.0f);
    if (inputs.project_path)
        gui::text(ui, fmt::format("Tip: ask the agent to open {}. This window follows its changes live.",
                                  *inputs.project_path),
                  wrapped);
    else
        gui::text(ui,
                  "Tip: save your animation first, then ask the agent to open that file; this window follows its "
                  "changes live.",
                  wrapped);
    gui::text(ui,
              "Try asking: \"Make a 5-slide presentation about our product with handwritten fonts, voice-over and "
              "upbeat music, then export it to MP4.\"",
              {.tone = gui::Tone::Weak, .wrapped = true});
}

void connect_window(app::EditorApp& app, gui::Ui& ui) {
    // Comes first so that an answer already waiting shows in this frame's inputs.
    service_probe_step(app, ui.input.time);
    ConnectInputs inputs;
    inputs.texts = connect_texts(foundation::utf8_lossy(jobs::own_executable_path()), mcp::get_service_port());
    // Unknown counts as busy: a start button shown before the first answer might offer to start a
    // service that already runs.
    inputs.service_busy = app::task_listed(app, "service") || app.service_state == app::ServiceState::Unknown;
    inputs.service_running = app.service_state == app::ServiceState::Running;
    if (app.project_path) inputs.project_path = foundation::utf8_lossy(app.project_path->string());

    ConnectRequests requests;
    if (begin_editor_window("Connect an AI agent", app.windows.connect, WindowPlace::Centre, ImVec2(560.0f, 0.0f)))
        connect_agent_window_ui(ui, inputs, requests);
    // Stands outside the condition because ImGui wants an End for each Begin, even one that
    // returned false.
    ImGui::End();

    if (requests.copy) {
        ui.viewport.clipboard = *requests.copy;
        app::set_status(app, ui, "Copied");
    }
    if (requests.service) {
        const bool start = *requests.service;
        // An answer asked before the change would describe the old state.
        app.service_probe.reset();
        // `start` is captured by value, since `requests` is gone once this frame's call returns.
        app::start_task(app, "service", start ? "Starting the service…" : "Stopping the service…",
                        [start] { return run_service_command_task(start); });
    }
}

}  // namespace ovrane::windows
