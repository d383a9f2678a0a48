// Feeds arbitrary bytes to the agent server as its standard-input transport
// reads them: one JSON-RPC message a line, each read, parsed with the nesting
// limit, answered by a session and the answer written out as a line.
//
// Tools that start other programs (ffmpeg, the browser, the speech program,
// df), download, or read and write files at paths the message names get no
// answer here (nor does a slide with narration, which is spoken): they would make each input slow, and a mutated
// path could land anywhere on this machine. Every other tool runs for real on
// a fresh session per input, saving into a private temporary folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "foundation/unicode.hpp"
#include "mcp/json_text.hpp"
#include "mcp/session.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kToolsInMemory[] = {
    "get_project",       "add_drawing",       "add_text",        "update_element",  "remove_element",
    "move_element",      "set_scene",         "auto_layout",     "cinematic_guide",
    "review_production", "list_templates",    "list_snippets",   "list_cards",      "duplicate_element",
    "remove_narration",  "list_jobs",         "job_status",
};

bool runs_here(const json& message) {
    if (!message.is_object()) return true;
    auto method = message.find("method");
    if (method == message.end() || !method->is_string() || *method != "tools/call") return true;
    auto params = message.find("params");
    if (params == message.end() || !params->is_object()) return true;
    auto name = params->find("name");
    if (name == params->end() || !name->is_string()) return true;
    // A slide's narration is spoken by the speech program and ffmpeg.
    if (*name == "add_slide") {
        auto arguments = params->find("arguments");
        return arguments == params->end() || !arguments->is_object() || !arguments->contains("narration");
    }
    for (std::string_view tool : kToolsInMemory)
        if (*name == tool) return true;
    return false;
}

fs::path g_project;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A home of its own: sessions, jobs and the data folder live there, in
    // memory where there is a memory file system (every change saves).
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string folder = (base / "ovrane-fuzz-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    const fs::path home(folder);
    fs::create_directories(home / ".local/share");
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    if (::chdir(folder.c_str()) != 0) std::abort();
    g_project = home / "session.strovel";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ovrane;
    // Each input starts from a new project, as a new server does.
    std::error_code ignored;
    fs::remove(g_project, ignored);
    mcp::McpSession session = mcp::new_mcp_session(g_project.string());

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!foundation::is_valid_utf8(line)) break;
        if (foundation::trim_white_space(line).empty()) continue;
        auto message = mcp::parse_rpc_message(line);
        if (!message) {
            (void)mcp::write_json_compact(json{{"error", "Parse error: " + message.error()}});
            continue;
        }
        if (!runs_here(*message)) continue;
        if (auto reply = mcp::handle_rpc_message(session, *message)) (void)mcp::write_json_compact(*reply);
    }
    return 0;
}
