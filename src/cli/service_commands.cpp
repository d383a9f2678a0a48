#include "cli/service_commands.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include <fmt/format.h>

#include "cli/help.hpp"
#include "cli/interrupts.hpp"
#include "cli/tool_command.hpp"
#include "mcp/json_text.hpp"
#include "mcp/service_port.hpp"
#include "mcp/status.hpp"
#include "platform/channel.hpp"
#include "platform/stop_request.hpp"
#include "service/control.hpp"
#include "service/server.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"

namespace ovrane::cli {

namespace {

int print_outcome(const std::expected<std::string, std::string>& outcome) {
    if (outcome) {
        fmt::print(stdout, "{}\n", *outcome);
        return 0;
    }
    fmt::print(stderr, "{}\n", outcome.error());
    return 1;
}

int run_status() {
    fmt::print(stdout, "{}\n", mcp::write_json_indented(mcp::status_report()));
    return 0;
}

// Ends the process; by the signal that asked, if one did, so that whoever
// started it sees how it ended.
[[noreturn]] void end_service_process() {
    if (const int signal = caught_interrupt()) end_by_signal(signal);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

int run_serve(std::span<const std::string> args) {
    std::uint16_t port = mcp::get_service_port();
    bool port_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            fmt::print(stdout, "{}", serve_help_text(port));
            return 0;
        }
    }
    // Only --port and its value: anything else is a mistake the service
    // would otherwise start over.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--port") {
            // The first --port counts. A port that isn't one is refused: the
            // service started on another port would go unnoticed by whoever
            // connects to the one they asked for.
            if (i + 1 >= args.size())
                return argument_error("--port needs a port number from 0 to 65535. Use ovrane serve [--port N].");
            const auto given = mcp::parse_port_number(args[++i]);
            if (!given)
                return argument_error(fmt::format(
                    "'{}' isn't a port number from 0 to 65535. Use ovrane serve [--port N].", args[i]));
            if (!port_given) port = *given;
            port_given = true;
            continue;
        }
        return argument_error(fmt::format("Don't know what to do with '{}'. Use ovrane serve [--port N].", args[i]));
    }
    auto listener = service::bind_service_listener(port);
    if (!listener) {
        if (mcp::probe_service_health(port)) {
            fmt::print(stderr, "The Ovrane service is already running at {}\n", service::service_endpoint(port));
            return 0;
        }
        fmt::print(stderr, "Port {} is busy ({}). Set OVRANE_PORT to use another one.\n", port, listener.error());
        return 1;
    }
    // From here on the port is the one really bound (port 0 picks one).
    port = listener->port;
    web::CARD_ENGINE_IDLE_SECS.store(web::kServiceCardEngineIdleSecs);
    mcp::SERVING_PORT.store(port);
    auto state = std::make_shared<service::ServiceState>(port);
    // SIGTERM (the service manager stopping the unit) and SIGINT end the
    // service as a shutdown request does: its calls are stopped, and so
    // remove their temporary files, before the process ends.
    wait_for_stop_signals([state](int) { service::ask_service_to_stop(*state); });
    auto [sender, receiver] = platform::Channel<service::ArrivedRequest>::unbounded();
    auto queue = std::make_shared<service::ConnectionQueue>(std::move(receiver));
    service::start_service_workers(queue, state);
    // The slow parts of the health report (whether ffmpeg runs, which card
    // engine is there) are learnt now, before the first agent asks while
    // the machine may be busy exporting.
    (void)mcp::status_report();
    fmt::print(stderr, "Ovrane service ready at {}\n", service::service_endpoint(port));
    std::fflush(stderr);

    service::run_accept_loop(*listener, sender, *state);
    // The port is let go at once, while running calls are being stopped.
    listener->fd.reset();
    service::stop_running_calls(*state, platform::kStopWaitLimit);
    web::close_card_engine();
    // The workers are not joined, and nothing is destroyed under a worker
    // that may still be finishing a reply: the process ends here.
    end_service_process();
}

int run_service_word(std::span<const std::string> args) {
    const std::string word = args.empty() ? std::string("status") : args[0];
    if (word == "install" || word == "enable") return print_outcome(service::install_service());
    if (word == "uninstall" || word == "remove" || word == "disable") return print_outcome(service::uninstall_service());
    if (word == "start") return print_outcome(service::start_service());
    if (word == "stop") return print_outcome(service::stop_service());
    if (word == "restart") {
        auto stopped = service::stop_service();
        return print_outcome(stopped ? service::start_service() : stopped);
    }
    if (word == "status") {
        const bool installed = service::is_service_enabled();
        if (auto health = mcp::probe_service_health()) {
            auto member = [&](const char* key) {
                return mcp::write_json_compact(health->contains(key) ? (*health)[key] : nlohmann::json(nullptr));
            };
            fmt::print(stdout, "Running at {} (pid {}, up {} s, {} agent session(s), {} video(s) rendering)\n",
                       service::service_endpoint(mcp::get_service_port()), member("pid"), member("uptime_secs"),
                       member("sessions"), member("jobs_running"));
            fmt::print(stdout, "Starts at login: {}\n", installed ? "yes" : "no (run: ovrane service install)");
        } else {
            fmt::print(stdout, "Not running. {}\n",
                       installed ? "It's set to start at login; run: ovrane service start" : "Run: ovrane service install");
        }
        return 0;
    }
    fmt::print(stderr, "Unknown service command '{}'. Use install, uninstall, start, stop, restart or status.\n", word);
    return 1;
}

}  // namespace

std::optional<int> run_service_subcommand(std::string_view word, std::span<const std::string> args) {
    if (word == "status") return run_status();
    if (word == "serve") return run_serve(args);
    if (word == "service") return run_service_word(args);
    return std::nullopt;
}

}  // namespace ovrane::cli
