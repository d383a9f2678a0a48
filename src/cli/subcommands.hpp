#pragma once
// The terminal subcommands: a first argument that is one of these words makes
// the program a terminal tool instead of reading options.
#include <span>
#include <string>
#include <string_view>

namespace ovrane::cli {

// True for job, tool, call, card, jobs, tools, cards, serve, status and
// service, compared exactly.
bool is_subcommand_word(std::string_view word);

// Runs the subcommand with the arguments after its word; answers the exit
// status.
int run_subcommand(std::string_view word, std::span<const std::string> args);

}  // namespace ovrane::cli
