#pragma once
// The "Connect an AI agent" window: the settings and command lines an agent
// needs, copied to the clipboard, and the always-on service turned on or off.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

// The texts the window shows, built from the program's own path and the
// service port.
struct ConnectTexts {
    std::string config_block;
    std::string local_command;
    std::string always_on_command;
};
ConnectTexts connect_texts(std::string_view program, std::uint16_t port);

// The program's path as one word of a POSIX shell command: in double quotes,
// or in single quotes when it holds a character that double quotes would not
// keep as it is (quotes, "$", a backquote, a backslash).
std::string shell_quoted_path(std::string_view path);

struct ConnectInputs {
    ConnectTexts texts;
    // A start or stop runs, or the service's state is not known yet.
    bool service_busy = false;
    bool service_running = false;
    std::optional<std::string> project_path;
};

// What the window's buttons asked for in one frame: a text for the
// clipboard, and starting (true) or stopping (false) the service.
struct ConnectRequests {
    std::optional<std::string> copy;
    std::optional<bool> service;
};

// Shows the window while its flag is set: learns the service's state (off
// the main thread: a port that accepts and never answers must not hold up a
// frame), lays the window out and carries out its requests.
void connect_window(app::EditorApp& app, gui::Ui& ui);

void connect_agent_window_ui(gui::Ui& ui, const ConnectInputs& inputs, ConnectRequests& requests);
void connect_service_row_ui(gui::Ui& ui, bool busy, bool running, std::optional<bool>& service_request);

}  // namespace ovrane::windows
