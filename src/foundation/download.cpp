#include "foundation/download.hpp"

#include <array>
#include <atomic>
#include <map>

#include <fmt/format.h>

#include "platform/guarded.hpp"

namespace ovrane::foundation {

namespace {

using namespace std::chrono_literals;

// The probe connects within this and is stopped after the second figure
// (plus a margin, for a curl that hangs).
constexpr const char* kProbeConnectSeconds = "5";
constexpr const char* kProbeMaxSeconds = "8";
constexpr auto kProbeLimit = 12s;

// Phrases of pip (urllib3, requests), uv (reqwest), git and the model hub's
// tool for a connection that could not be made.
constexpr std::array kUnreachablePhrases = {
    std::string_view("Failed to establish a new connection"),
    std::string_view("NewConnectionError"),
    std::string_view("ConnectTimeoutError"),
    std::string_view("ReadTimeoutError"),
    std::string_view("Temporary failure in name resolution"),
    std::string_view("Name or service not known"),
    std::string_view("nodename nor servname provided"),
    std::string_view("Network is unreachable"),
    std::string_view("No route to host"),
    std::string_view("Connection refused"),
    std::string_view("Connection timed out"),
    std::string_view("ProxyError"),
    std::string_view("dns error"),
    std::string_view("client error (Connect)"),
    std::string_view("tcp connect error"),
    std::string_view("operation timed out"),
    std::string_view("Could not resolve host"),
    std::string_view("Failed to connect to"),
    std::string_view("We couldn't connect to"),
};

// Phrases for an index or server that answered it has no such thing.
constexpr std::array kNotFoundPhrases = {
    std::string_view("No matching distribution found"),
    std::string_view("not found in the package registry"),
    std::string_view("404 Client Error"),
    std::string_view("404 Not Found"),
    std::string_view("RepositoryNotFoundError"),
    std::string_view("EntryNotFoundError"),
    std::string_view("Repository not found"),
};

platform::Guarded<std::map<std::string, Reach, std::less<>>>& reach_memory() {
    // Never destroyed: detached threads may ask after main has returned.
    static auto* memory = new platform::Guarded<std::map<std::string, Reach, std::less<>>>();
    return *memory;
}

std::atomic<unsigned> g_probes{0};

}  // namespace

std::vector<std::string> curl_args(std::initializer_list<std::string> rest) {
    std::vector<std::string> args{"-sfL", "--connect-timeout", std::string(kConnectSeconds)};
    args.insert(args.end(), rest);
    return args;
}

DownloadFailure curl_failure(const platform::ExitStatus& status) {
    if (std::holds_alternative<platform::TimedOut>(status)) return DownloadFailure::Unreachable;
    const auto* exited = std::get_if<platform::Exited>(&status);
    if (!exited) return DownloadFailure::Other;
    switch (exited->code) {
        case 5:   // proxy name not resolved
        case 6:   // host name not resolved
        case 7:   // no connection (refused, no route)
        case 28:  // out of time
        case 35:  // secure channel not set up
        case 52:  // empty answer
        case 55:  // sending failed
        case 56:  // receiving failed
            return DownloadFailure::Unreachable;
        case 22:  // the server answered with an HTTP error (-f)
        case 37:  // a file:// address names no readable file
            return DownloadFailure::NotFound;
        default: return DownloadFailure::Other;
    }
}

DownloadFailure installer_failure(std::string_view output) {
    for (std::string_view phrase : kUnreachablePhrases)
        if (output.find(phrase) != std::string_view::npos) return DownloadFailure::Unreachable;
    for (std::string_view phrase : kNotFoundPhrases)
        if (output.find(phrase) != std::string_view::npos) return DownloadFailure::NotFound;
    return DownloadFailure::Other;
}

std::string unreachable_text(std::string_view what) {
    return fmt::format("Couldn't reach {}: the network is unreachable.", what);
}

std::string address_origin(std::string_view address) {
    const std::size_t scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) return std::string(address);
    const std::size_t host_end = address.find_first_of("/?#", scheme_end + 3);
    return std::string(address.substr(0, host_end));
}

Reach probe_reach(std::string_view address) {
    g_probes.fetch_add(1);
    platform::Command curl{.program = "curl",
                           .args = {"-s", "-o", "/dev/null", "--connect-timeout", kProbeConnectSeconds, "--max-time",
                                    kProbeMaxSeconds, "--", std::string(address)}};
    auto answer = platform::run(curl, {.timeout = kProbeLimit});
    // Without "-f" any HTTP answer ends with status 0. Anything else (no
    // connection, but also a secure channel that cannot be trusted, as behind
    // a captive portal) leaves the installers no way to the server either.
    Reach reach = Reach::Reachable;
    if (answer && !answer->success()) reach = Reach::Unreachable;
    remember_reach(address, reach);
    return reach;
}

std::optional<Reach> remembered_reach(std::string_view address) {
    const std::string origin = address_origin(address);
    auto found = reach_memory().with([&](const auto& memory) -> std::optional<Reach> {
        auto it = memory.find(origin);
        if (it == memory.end()) return std::nullopt;
        return it->second;
    });
    return found ? *found : std::nullopt;
}

void remember_reach(std::string_view address, Reach reach) {
    reach_memory().with([&](auto& memory) { memory[address_origin(address)] = reach; });
}

void forget_reach() {
    reach_memory().with([](auto& memory) { memory.clear(); });
}

unsigned probes_run() { return g_probes.load(); }

}  // namespace ovrane::foundation
