// The terminal words for cards: the template listing, and adding a card with
// the template name taken as text.
#include <gtest/gtest.h>

#include "cli/card_command.hpp"
#include "cli/help.hpp"
#include "model/card_templates.hpp"
#include "entry_support.hpp"
#include "mcp/session.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;

TEST(CliCards, TheListingShowsEveryTemplateWithItsFieldsAndEndsWithAnExample) {
    const std::string listing = cli::card_listing();
    // The first template, a field without a hint and fields with one.
    EXPECT_TRUE(listing.starts_with("chart  (")) << listing.substr(0, 200);
    EXPECT_NE(listing.find("\n    title        Title\n    data         Numbers: One per line: label, value (45, 45% "
                           "or $1,200 all work)\n    style        Style: auto picks from the data\n\nstat  ("),
              std::string::npos);
    // Keys are padded to twelve characters, then one blank.
    EXPECT_NE(listing.find("\n    right_title  Right heading\n"), std::string::npos);
    EXPECT_TRUE(listing.ends_with("\n\nExample: ovrane card chart talk.strovel title=\"Sales\" "
                                  "data=$'Q1, 120\\nQ2, 180'\n"));
    // Each template opens its block after an empty line, in catalogue order.
    std::size_t at = 0;
    for (const auto& row : model::CARD_TEMPLATES) {
        const std::size_t found = listing.find((at == 0 ? "" : "\n\n") + std::string(row.key) + "  (", at);
        ASSERT_NE(found, std::string::npos) << row.key;
        at = found + 1;
    }

    EntryRun run = run_ovrane({"cards"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, listing);
    EXPECT_EQ(run.err, "");
}

TEST(CliCard, WithoutATemplateItIsAnArgumentError) {
    EntryRun run = run_ovrane({"card"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Name the card, e.g. ovrane card chart talk.strovel data=@numbers.txt\n\n" +
                           std::string(cli::TERMINAL_HELP) + "\n");
}

TEST(CliCard, TheTemplateIsTextEvenWhenItLooksLikeANumberOrJson) {
    fs::path dir = test_support::scratch_dir("cli-card-template");
    EntryRun created = run_ovrane({"tool", "create_project", "talk.strovel"}, {}, dir);
    ASSERT_EQ(created.code, 0) << created.err;
    const std::string before = test_support::slurp(dir / "talk.strovel");
    for (std::string name : {"42", "true", "[1]"}) {
        EntryRun run = run_ovrane({"card", name, "talk.strovel", "value=9"}, {}, dir);
        EXPECT_EQ(run.code, 1) << name;
        EXPECT_EQ(run.err, "No card called '" + name +
                               "'. Options: chart, stat, table, compare, steps, timeline, checklist, quote, code, "
                               "lower_third, end_card, equation, html\n");
    }
    // Key-value pairs still go through the terminal value reader: a field
    // given as a number is not a template, and nothing was added.
    EntryRun missing = run_ovrane({"card", "stat", "talk.strovel", "title=9"}, {}, dir);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err,
              "Give the card's content in fields: value, label, note. Call list_cards for examples.\n"
              "title was ignored: add_card has no argument of that name.\n");
    EXPECT_EQ(test_support::slurp(dir / "talk.strovel"), before);

    EntryRun absent = run_ovrane({"card", "stat", "none.strovel", "value=9"}, {}, dir);
    EXPECT_EQ(absent.code, 1);
    EXPECT_EQ(absent.err, "none.strovel doesn't exist. Make it first: ovrane tool create_project path=none.strovel\n");
}

}  // namespace
