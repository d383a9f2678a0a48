#pragma once
// Service control: installing the service to start at login, starting,
// stopping and removing it. These talk to a running service only over HTTP
// and to the user's service manager through `systemctl --user`.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace ovrane::service {

// The logs folder's "service.log", where the service's error output goes.
std::filesystem::path service_log_path();

// True when the unit file exists.
bool is_service_installed();

// Runs `systemctl --user` with the arguments; on failure, what systemctl
// said of it (or why it couldn't run).
std::expected<void, std::string> systemctl(const std::vector<std::string>& args);
// The same, only whether it exited with 0.
bool run_systemctl(const std::vector<std::string>& args);

// True when the unit file exists and the service manager says it is enabled,
// so it starts at login.
bool is_service_enabled();

// Polls the health route every 250 ms for 8 seconds; true once it answers.
bool wait_for_service();

// Each answers a ready-to-show text for success or for failure.
std::expected<std::string, std::string> install_service();
std::expected<std::string, std::string> start_service();
std::expected<std::string, std::string> stop_service();
std::expected<std::string, std::string> uninstall_service();

}  // namespace ovrane::service
