#include "service/control.hpp"

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>

#include "foundation/data_dir.hpp"
#include "foundation/unicode.hpp"
#include "jobs/background_export.hpp"
#include "mcp/service_port.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "service/state.hpp"
#include "service/unit_files.hpp"

namespace ovrane::service {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string endpoint() { return service::service_endpoint(mcp::get_service_port()); }

bool service_answers() { return mcp::probe_service_health().has_value(); }

// Whether the process runs: there, and not ended waiting to be reaped (a
// detached service's parent may be a process that never reaps).
bool process_runs(long long pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string line;
    if (!in || !std::getline(in, line)) return false;
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
    const char state = line[name_end + 2];
    return state != 'Z' && state != 'X';
}

// Removes the link that starts the unit at login, which `enable` made even
// when the start then failed or `disable` couldn't reach the manager, so no
// link is left pointing at a unit that is gone. Anything but a link by that
// name is not the manager's and stays.
void remove_wants_link() {
    const auto link = service_wants_link_path();
    std::error_code ec;
    if (link && fs::is_symlink(fs::symlink_status(*link, ec))) fs::remove(*link, ec);
}

}  // namespace

fs::path service_log_path() { return foundation::logs_dir() / "service.log"; }

bool is_service_installed() {
    const auto unit = service_unit_path();
    std::error_code ec;
    return unit && fs::exists(fs::symlink_status(*unit, ec));
}

std::expected<void, std::string> systemctl(const std::vector<std::string>& args) {
    platform::Command command;
    command.program = "systemctl";
    command.args = {"--user"};
    command.args.insert(command.args.end(), args.begin(), args.end());
    auto output = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = 60s});
    if (!output) return std::unexpected("couldn't run systemctl: " + output.error());
    if (output->success()) return {};
    std::string reason(foundation::trim_white_space(output->err));
    if (reason.empty()) reason = std::string(foundation::trim_white_space(output->out));
    if (reason.empty()) reason = "systemctl failed without saying why";
    return std::unexpected(std::move(reason));
}

bool run_systemctl(const std::vector<std::string>& args) { return systemctl(args).has_value(); }

bool is_service_enabled() { return is_service_installed() && run_systemctl({"is-enabled", service_unit_name()}); }

bool wait_for_service() {
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (service_answers()) return true;
        std::this_thread::sleep_for(250ms);
    }
    return false;
}

std::expected<std::string, std::string> install_service() {
    const std::string program = foundation::utf8_lossy(jobs::own_executable_path());
    const fs::path log = service_log_path();
    const auto unit = service_unit_path();
    if (!unit) return std::unexpected(std::string("No home folder."));
    auto text = service_unit_text(program, foundation::utf8_lossy(log.string()));
    if (!text) return std::unexpected(text.error());
    std::error_code ignored;
    fs::create_directories(unit->parent_path(), ignored);
    // Through a file of its own renamed over the unit, so the service manager
    // never reads half a unit.
    if (auto written = platform::write_file_atomic(*unit, *text); !written) return std::unexpected(written.error());

    const std::string name = service_unit_name();
    run_systemctl({"daemon-reload"});
    run_systemctl({"stop", name});  // an earlier copy, if one runs
    if (auto enabled = systemctl({"enable", "--now", name}); !enabled) {
        // Nothing of a failed install is left behind to be read later as
        // installed.
        remove_wants_link();
        std::error_code removed;
        fs::remove(*unit, removed);
        run_systemctl({"daemon-reload"});
        return std::unexpected(fmt::format("systemd wouldn't load the service: {}", enabled.error()));
    }
    if (wait_for_service())
        return "The Ovrane service is running and starts when you log in. Agents connect to " + endpoint();
    return std::unexpected("The service is set to start at login, but it didn't answer yet. Check " +
                           foundation::utf8_lossy(log.string()));
}

std::expected<std::string, std::string> start_service() {
    if (service_answers()) return "Already running at " + endpoint();
    const bool started_by_manager = is_service_installed() && run_systemctl({"start", service_unit_name()});
    if (!started_by_manager) {
        platform::Command command;
        command.program = jobs::own_executable_path();
        command.args = {"serve"};
        command.std_err = platform::StdioFile{service_log_path(), true};
        if (auto child = platform::spawn_detached(command); !child) return std::unexpected(child.error());
    }
    if (wait_for_service()) return "Running at " + endpoint();
    return std::unexpected(std::string("The service didn't start. See the service.log file in Ovrane's logs folder."));
}

std::expected<std::string, std::string> stop_service() {
    auto health = mcp::probe_service_health();
    if (!health) return std::string("The service isn't running.");
    // Stopped means gone, port and all: a start or another program may take
    // the port the moment this returns.
    std::optional<long long> pid;
    if (auto it = health->find("pid"); it != health->end() && it->is_number_integer()) pid = it->get<long long>();
    (void)mcp::send_service_request("POST", "/shutdown", 3);
    // The service gives running calls some seconds to stop before it ends.
    for (int i = 0; i < 100; ++i) {
        if (!service_answers() && !(pid && process_runs(*pid))) return std::string("Stopped.");
        std::this_thread::sleep_for(150ms);
    }
    return std::unexpected(std::string("The service didn't stop."));
}

std::expected<std::string, std::string> uninstall_service() {
    (void)stop_service();
    if (const auto unit = service_unit_path()) {
        run_systemctl({"disable", service_unit_name()});
        remove_wants_link();
        std::error_code ec;
        fs::remove(*unit, ec);
        run_systemctl({"daemon-reload"});
        if (ec)
            return std::unexpected(fmt::format("Couldn't remove {}: {}", foundation::utf8_lossy(unit->string()),
                                               platform::os_error_text(ec.value())));
    }
    return std::string("The Ovrane service is stopped and won't start at login.");
}

}  // namespace ovrane::service
