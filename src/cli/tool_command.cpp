#include "cli/tool_command.hpp"

#include <charconv>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/help.hpp"
#include "cli/interrupts.hpp"
#include "foundation/unicode.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/json_text.hpp"
#include "mcp/session.hpp"
#include "platform/fd.hpp"
#include "platform/fs.hpp"
#include "platform/guarded_file.hpp"
#include "web/card_render.hpp"

namespace ovrane::cli {

namespace {

using nlohmann::json;

constexpr std::string_view kNotText = "it isn't UTF-8 text";

bool looks_like_json(std::string_view text) {
    if (text.empty()) return false;
    if (text[0] == '"' || text[0] == '[' || text[0] == '{') return true;
    if (text == "true" || text == "false" || text == "null") return true;
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// A key=value argument: "=" after at least one character, and no folder
// separator before it (so ./x=1 is a path).
std::optional<std::size_t> key_value_split(std::string_view arg) {
    std::size_t equals = arg.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    if (arg.substr(0, equals).find_first_of("/\\") != std::string_view::npos) return std::nullopt;
    return equals;
}

std::string_view without_leading_dashes(std::string_view key) {
    while (key.starts_with("--")) key.remove_prefix(2);
    return key;
}

bool path_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The text and a line break after it (an answer may be as large as a whole
// project: it is not copied to add the line break).
void print_line(std::FILE* stream, std::string_view text) {
    platform::print_quietly(stream, text);
    platform::print_quietly(stream, "\n");
}

}  // namespace

int argument_error(std::string_view message) {
    platform::print_quietly(stderr, fmt::format("{}\n\n{}\n", message, TERMINAL_HELP));
    return 2;
}

std::expected<json, std::string> parse_cli_value(std::string_view text) {
    // Both held to one limit, checked as they are read: /dev/zero, on
    // standard input or named, would otherwise fill the memory.
    constexpr platform::FileUse use = platform::FileUse::ToolArgument;
    if (text == "@-") {
        auto input = platform::read_to_end_within(STDIN_FILENO, static_cast<std::size_t>(platform::max_file_bytes(use)));
        if (!input) return std::unexpected(fmt::format("Can't read standard input: {}", input.error()));
        if (!*input) return std::unexpected(fmt::format("Can't read standard input: {}", platform::too_large_reason(use)));
        // Every text a tool takes is UTF-8 (as JSON's are); other bytes would
        // fail later under a cause that names something else.
        if (!foundation::is_valid_utf8(**input))
            return std::unexpected(fmt::format("Can't read standard input: {}", kNotText));
        return json(std::move(**input));
    }
    if (text.starts_with('@')) {
        const std::string path(text.substr(1));
        auto contents = platform::read_guarded_file(path, use);
        if (!contents) return std::unexpected(std::move(contents.error()));
        if (!foundation::is_valid_utf8(*contents))
            return std::unexpected(fmt::format("Can't read {}: {}", path, kNotText));
        return json(std::move(*contents));
    }
    if (looks_like_json(text))
        if (auto value = mcp::parse_json_text(text)) return std::move(*value);
    return json(std::string(text));
}

int print_tools() {
    platform::print_quietly(stdout, mcp::format_tool_listing(mcp::build_tool_catalogue()));
    return 0;
}

int run_tool_word(std::span<const std::string> args) {
    if (args.empty()) return argument_error("Name the tool, e.g. ovrane tool get_project talk.strovel");
    return run_cli_tool(args[0], args.subspan(1), json::object());
}

std::expected<CliToolCall, std::string> read_cli_tool_arguments(std::span<const std::string> args, json initial) {
    CliToolCall call;
    if (initial.is_object()) call.arguments = std::move(initial);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--project") {
            if (i + 1 < args.size())
                call.project = args[++i];
            else
                call.project.reset();
        } else if (arg == "--json") {
            if (i + 1 >= args.size()) return std::unexpected(std::string("--json needs a value"));
            auto value = parse_cli_value(args[++i]);
            if (!value) return std::unexpected(value.error());
            if (!value->is_object()) return std::unexpected(std::string("--json must be an object"));
            for (auto& [key, member] : value->items()) {
                call.typed.erase(key);
                call.arguments[key] = member;
            }
        } else if (auto equals = key_value_split(arg)) {
            auto value = parse_cli_value(arg.substr(*equals + 1));
            if (!value) return std::unexpected(value.error());
            const std::string key(without_leading_dashes(arg.substr(0, *equals)));
            if (value->is_primitive() && !value->is_string())
                call.typed[key] = std::string(arg.substr(*equals + 1));
            else
                call.typed.erase(key);
            call.arguments[key] = std::move(*value);
        } else if (!call.project && !(arg.starts_with('-') && arg.size() > 1)) {
            // An option this command doesn't know ("--help") is no project
            // path: taken as one, create_project would make "--help.strovel".
            call.project = std::string(arg);
        } else {
            return std::unexpected(fmt::format("Don't know what to do with '{}'. Use key=value.", arg));
        }
    }
    return call;
}

void keep_typed_text(std::string_view tool, CliToolCall& call) {
    if (call.typed.empty()) return;
    const json catalogue = mcp::build_tool_catalogue();
    for (const json& entry : catalogue) {
        if (!entry.is_object() || entry.value("name", "") != tool) continue;
        const json properties = entry.value("inputSchema", json::object()).value("properties", json::object());
        for (const auto& [key, text] : call.typed) {
            auto property = properties.find(key);
            if (property == properties.end() || !property->is_object()) continue;
            if (property->value("type", "") != "string") continue;
            call.arguments[key] = text;
        }
        return;
    }
}

int run_cli_tool(std::string_view name, std::span<const std::string> args, json initial) {
    auto call = read_cli_tool_arguments(args, std::move(initial));
    if (!call) return argument_error(call.error());
    keep_typed_text(name, *call);
    json& arguments = call->arguments;
    const std::optional<std::string>& project = call->project;

    bool creating = name == "create_project";
    if (project && !creating) {
        // A link loop, a folder or a pipe is there, but is no project: said
        // as what it is, before "doesn't exist" could offer to make one.
        if (auto not_a_file = platform::not_a_file_to_read(*project)) {
            print_line(stderr, *not_a_file);
            return 1;
        }
        if (!path_exists(*project)) {
            platform::print_quietly(
                stderr, fmt::format("{} doesn't exist. Make it first: ovrane tool create_project path={}\n", *project,
                                    *project));
            return 1;
        }
        // The session would quietly start a new project on a file it can't
        // read; the terminal says why instead.
        if (auto loaded = mcp::load_project_file(*project); !loaded) {
            print_line(stderr, loaded.error());
            return 1;
        }
    }
    mcp::McpSession session = mcp::new_mcp_session(project);
    if (creating && project && !arguments.contains("path")) arguments["path"] = *project;

    // SIGTERM and SIGINT stop the call as an agent's cancel does (its
    // voice, ffmpeg and browser end, its temporary files go), and the
    // process then ends by the signal. Caught only from here: until now
    // nothing was made, and reading an argument from standard input must
    // still end at the first Ctrl-C.
    const std::shared_ptr<mcp::CallControl> control = std::make_shared<mcp::CallControl>();
    wait_for_stop_signals([control](int) { control->stop(); });
    mcp::ToolOutcome outcome = mcp::call_tool_under(session, name, arguments, control);
    web::close_card_engine();
    int status = 0;
    if (!outcome) {
        print_line(stderr, outcome.error());
        status = 1;
    } else if (outcome->is_string()) {
        print_line(stdout, outcome->get_ref<const std::string&>());
    } else {
        std::string text;
        try {
            text = mcp::write_json_indented(*outcome);
            *outcome = nullptr;  // only its text is wanted now
        } catch (const std::bad_alloc&) {
            outcome = std::unexpected(std::string());  // its memory goes first
            outcome = mcp::too_large_outcome(session);
        }
        if (outcome) {
            print_line(stdout, text);
        } else {
            print_line(stderr, outcome.error());
            status = 1;
        }
    }
    if (const int signal = caught_interrupt()) end_by_signal(signal);
    return status;
}

}  // namespace ovrane::cli
