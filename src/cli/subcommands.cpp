/*
 * Recognises the terminal's subcommand words and hands each one to the function that runs it,
 * passing that function's exit status back. The word test and the dispatch are separate lists, so
 * a new word has to be added to both.
 */
#include "cli/subcommands.hpp"

#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "cli/card_command.hpp"
#include "cli/job_commands.hpp"
#include "cli/service_commands.hpp"
#include "cli/tool_command.hpp"

namespace ovrane::cli {

bool is_subcommand_word(std::string_view word) {
    static constexpr std::array<std::string_view, 10> kWords{"job",   "tool",  "call",   "card",  "jobs",
                                                              "tools", "cards", "serve", "status", "service"};
    for (std::string_view known : kWords)
        if (word == known) return true;
    return false;
}

int run_subcommand(std::string_view word, std::span<const std::string> args) {
    if (word == "tools") return print_tools();
    if (word == "tool" || word == "call") return run_tool_word(args);
    if (word == "cards") return print_cards();
    if (word == "card") return run_card_word(args);
    if (word == "jobs") return print_jobs();
    if (word == "job") return run_job_word(args);
    // A status of 0 still counts as handled, since the optional is tested and not the number; an
    // empty one falls through to the message.
    if (auto status = run_service_subcommand(word, args)) return *status;
    fmt::print(stderr, "The {} command isn't in this build of Ovrane yet.\n", word);
    return 1;
}

}  // namespace ovrane::cli
