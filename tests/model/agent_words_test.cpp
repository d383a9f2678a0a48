/*
 * Checks that the words agents use for entrances, emphases and exits turn into enum values and
 * back without loss. A shared template walks each enum by index for the round trip, and further
 * tests pin a few exact spellings, reject near misses and check the order in which entrances are
 * listed for agents.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/agent_words.hpp"

namespace ovrane::model {
namespace {

// Casting the index to `E` needs enum values that run from 0 without gaps. The set catches two
// values sharing a word, since it would end up smaller than the enum.
template <class E, class Parse>
void expect_round_trip(Parse parse) {
    std::set<std::string_view> words;
    for (std::size_t i = 0; i < variant_count<E>(); ++i) {
        const E value = static_cast<E>(i);
        EXPECT_EQ(parse(agent_word(value)), value) << agent_word(value);
        words.insert(agent_word(value));
    }
    EXPECT_EQ(words.size(), variant_count<E>());
}

TEST(AgentWords, EveryVariantHasOneWordThatReadsBack) {
    expect_round_trip<Reveal>(parse_reveal_word);
    expect_round_trip<Emphasis>(parse_emphasis_word);
    expect_round_trip<Exit>(parse_exit_word);
}

TEST(AgentWords, WordsAreExact) {
    EXPECT_EQ(agent_word(Reveal::MoveIn), "from_bottom");
    EXPECT_EQ(agent_word(Reveal::SlideDown), "from_top");
    EXPECT_EQ(agent_word(Exit::SlideOut), "slide_out_left");
    EXPECT_EQ(agent_word(Emphasis::Float), "float");
    for (std::string_view word : {"Fade", "fade ", "", "slide_up", "slide_out"}) {
        EXPECT_FALSE(parse_reveal_word(word)) << word;
        EXPECT_FALSE(parse_exit_word(word)) << word;
    }
}

TEST(AgentWords, AgentOrderListsEveryEntranceOnce) {
    std::set<Reveal> seen(kRevealsForAgents.begin(), kRevealsForAgents.end());
    EXPECT_EQ(seen.size(), variant_count<Reveal>());
    EXPECT_EQ(kRevealsForAgents[0], Reveal::Stages);
    EXPECT_EQ(kRevealsForAgents[1], Reveal::FromAnchor);
    EXPECT_EQ(kRevealsForAgents[2], Reveal::Draw);
}

}  // namespace
}  // namespace ovrane::model
