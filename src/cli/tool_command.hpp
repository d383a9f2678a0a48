#pragma once
// The terminal words that list and run the agent tools: `tools`, and `tool`
// (or `call`) NAME [project] key=value...
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrane::cli {

// A terminal value as JSON: "@-" standard input and "@PATH" a file's
// contents (both as text, up to a tool argument's limit; a path that isn't a
// regular file is refused without reading, and the message names it); a text that looks like JSON (a quotation mark,
// "[" or "{" first, true, false, null, or a number in the usual notation)
// parsed as JSON when it parses; anything else the text itself.
std::expected<nlohmann::json, std::string> parse_cli_value(std::string_view text);

// What the terminal arguments of a tool call say: the tool arguments and the
// project path.
struct CliToolCall {
    nlohmann::json arguments = nlohmann::json::object();
    std::optional<std::string> project{};
    // What was typed for each key=value that was read as a number, true,
    // false or null: a tool that takes text there gets the text back.
    std::map<std::string, std::string> typed{};
};

// Gives each argument the `tool`'s schema wants as text the text that was
// typed for it (text=2024 is the words "2024", not a number).
void keep_typed_text(std::string_view tool, CliToolCall& call);

// Reads key=value pairs, --json objects, --project and one bare project path
// on top of `initial`; the error is an argument error's message.
std::expected<CliToolCall, std::string> read_cli_tool_arguments(std::span<const std::string> args,
                                                                nlohmann::json initial);

// Runs one tool with the terminal arguments on top of `initial`; prints its
// answer and answers the exit status.
int run_cli_tool(std::string_view name, std::span<const std::string> args, nlohmann::json initial);

// The `tools` word.
int print_tools();
// The `tool` and `call` words, given the arguments after the word.
int run_tool_word(std::span<const std::string> args);

// An argument error: the message, an empty line and the terminal help on
// standard error; answers exit status 2.
int argument_error(std::string_view message);

}  // namespace ovrane::cli
