/*
 * Prints the card templates from the model's table and turns a card command into a call of the
 * add_card tool. The first word becomes the template, and the words after it go on unchanged as
 * the tool's arguments.
 */
#include "cli/card_command.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/tool_command.hpp"
#include "model/card_templates.hpp"
#include "platform/fd.hpp"

namespace ovrane::cli {

std::string card_listing() {
    std::string listing;
    for (const model::CardTemplate& row : model::CARD_TEMPLATES) {
        listing += fmt::format("{}  ({})\n  {}\n", row.key, row.title, row.description);
        for (const model::CardField& field : row.fields)
            listing += fmt::format("    {:12} {}{}\n", field.key, field.label,
                                   field.hint.empty() ? std::string() : fmt::format(": {}", field.hint));
        listing += "\n";
    }
    listing += "Example: ovrane card chart talk.strovel title=\"Sales\" data=$'Q1, 120\\nQ2, 180'\n";
    return listing;
}

int print_cards() {
    platform::print_quietly(stdout, card_listing());
    return 0;
}

int run_card_word(std::span<const std::string> args) {
    // This check must come first: both subspan(1) and args[0] need at least one argument.
    if (args.empty()) return argument_error("Name the card, e.g. ovrane card chart talk.strovel data=@numbers.txt");
    // The template name is always text, also when it looks like a number.
    return run_cli_tool("add_card", args.subspan(1), nlohmann::json{{"template", args[0]}});
}

}  // namespace ovrane::cli
