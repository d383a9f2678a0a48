#pragma once
// The files that make the service start at login: on Linux a systemd user
// unit; the launchd property list of macOS is kept as text beside it.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovrane::service {

inline constexpr std::string_view kAgentLabel = "com.quendrel.ovrane";

// "<label>.service".
std::string service_unit_name();

// The user unit folder ($XDG_CONFIG_HOME/systemd/user, by default
// ~/.config/systemd/user) with the unit's name; nothing without a home folder.
std::optional<std::filesystem::path> service_unit_path();

// The link `systemctl enable` makes so the unit starts at login:
// default.target.wants/<unit name> in the user unit folder; nothing without
// a home folder.
std::optional<std::filesystem::path> service_wants_link_path();

// The unit that runs PROGRAM serve at login, restarts it when it fails (not
// after a clean exit), leaves the processes it started running when it is
// stopped, and appends its error output to LOG. Paths holding control
// characters are refused, since no unit line can hold them.
std::expected<std::string, std::string> service_unit_text(std::string_view program, std::string_view log);

// The launchd property list of the same agent.
std::string launch_agent_plist_text(std::string_view program, std::string_view log);

}  // namespace ovrane::service
