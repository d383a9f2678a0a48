// One writer's change carried over to a project another writer changed
// meanwhile: nothing either of them did is lost, items go by id and are
// merged field by field, a field both changed keeps the later writer's value
// and says so, and every id stays unique.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/project_merge.hpp"

namespace ovrane::model {
namespace {

using Items = std::vector<std::pair<std::uint64_t, std::string>>;

Project board(const Items& items) {
    Project project = default_project();
    project.next_id = 1;
    for (const auto& [id, text] : items) {
        Element item;
        item.id = id;
        item.kind = TextKind{text, 40.0f, "Clean"};
        project.elements.push_back(std::move(item));
        project.next_id = std::max(project.next_id, id + 1);
    }
    return project;
}

std::vector<std::string> texts(const Project& project) {
    std::vector<std::string> out;
    for (const Element& item : project.elements) out.push_back(std::get<TextKind>(item.kind).text);
    return out;
}

TextKind& text_of(Project& project, std::size_t index) { return std::get<TextKind>(project.elements[index].kind); }

constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

void expect_unique_ids(const CarriedOver& carried, const Project& mine) {
    std::set<std::uint64_t> ids;
    for (const Element& item : carried.project.elements) {
        ids.insert(item.id);
        // Nothing stands above the largest id.
        EXPECT_TRUE(item.id < carried.project.next_id || carried.project.next_id == kTop) << item.id;
    }
    EXPECT_EQ(ids.size(), carried.project.elements.size());
    ASSERT_EQ(carried.report.mine_at.size(), mine.elements.size());
}

struct OrderCase {
    const char* what;
    Items base;
    Items mine;
    Items theirs;
    std::vector<std::string> expected;
    // The ids of the items both moved, each to a place of its own.
    std::vector<std::uint64_t> moved_by_both;
    std::vector<Renumbered> renumbered;
};

TEST(CarryChangeOver, KeepsBothWritersItemsAndOrders) {
    const std::vector<OrderCase> cases = {
        {"both added at the end", {{1, "a"}}, {{1, "a"}, {2, "mine"}}, {{1, "a"}, {2, "theirs"}},
         {"a", "theirs", "mine"}, {}, {}},
        {"mine added in the middle", {{1, "a"}, {2, "b"}}, {{1, "a"}, {3, "mine"}, {2, "b"}},
         {{1, "a"}, {2, "b"}, {3, "theirs"}}, {"a", "mine", "b", "theirs"}, {}, {}},
        {"mine added first", {{1, "a"}}, {{2, "mine"}, {1, "a"}}, {{1, "a"}, {2, "theirs"}},
         {"mine", "a", "theirs"}, {}, {}},
        {"mine changed one, theirs added", {{1, "a"}, {2, "b"}}, {{1, "A"}, {2, "b"}},
         {{1, "a"}, {2, "b"}, {3, "theirs"}}, {"A", "b", "theirs"}, {}, {}},
        {"mine removed one, theirs changed another", {{1, "a"}, {2, "b"}}, {{2, "b"}}, {{1, "a"}, {2, "B"}},
         {"B"}, {}, {}},
        {"theirs removed the one mine changed", {{1, "a"}, {2, "b"}}, {{1, "A-gone"}, {2, "b"}}, {{2, "b"}}, {"b"},
         {}, {}},
        {"mine moved one, theirs added after a", {{1, "a"}, {2, "b"}}, {{2, "b"}, {1, "a"}},
         {{1, "a"}, {3, "theirs"}, {2, "b"}}, {"b", "a", "theirs"}, {}, {}},
        {"theirs moved one, mine added", {{1, "a"}, {2, "b"}}, {{1, "a"}, {2, "b"}, {3, "mine"}},
         {{2, "b"}, {1, "a"}}, {"b", "a", "mine"}, {}, {}},
        {"mine changed nothing", {{1, "a"}}, {{1, "a"}}, {{1, "a"}, {2, "theirs"}}, {"a", "theirs"}, {}, {}},
        // Each side's own move is kept: mine took d to the front, theirs put
        // c before b.
        {"both reordered", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}, {{4, "d"}, {1, "a"}, {2, "b"}, {3, "c"}},
         {{1, "a"}, {3, "c"}, {2, "b"}, {4, "d"}}, {"d", "a", "c", "b"}, {}, {}},
        {"mine moved one to the end, theirs moved another to the front", {{1, "a"}, {2, "b"}, {3, "c"}},
         {{2, "b"}, {3, "c"}, {1, "a"}}, {{3, "c"}, {1, "a"}, {2, "b"}}, {"c", "b", "a"}, {}, {}},
        {"theirs moved the last to the front, mine the first to the end", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}},
         {{2, "b"}, {3, "c"}, {4, "d"}, {1, "a"}}, {{4, "d"}, {1, "a"}, {2, "b"}, {3, "c"}}, {"d", "b", "c", "a"},
         {}, {}},
        {"both moved one, each to a place of its own: mine's stands", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}},
         {{2, "b"}, {3, "c"}, {4, "d"}, {1, "a"}}, {{2, "b"}, {3, "c"}, {1, "a"}, {4, "d"}}, {"b", "c", "d", "a"},
         {1}, {}},
        {"both moved one to the same place", {{1, "a"}, {2, "b"}, {3, "c"}}, {{2, "b"}, {3, "c"}, {1, "a"}},
         {{2, "b"}, {3, "c"}, {1, "a"}}, {"b", "c", "a"}, {}, {}},
        {"mine moved one theirs removed", {{1, "a"}, {2, "b"}, {3, "c"}}, {{3, "c"}, {1, "a"}, {2, "b"}},
         {{1, "a"}, {2, "b"}}, {"a", "b"}, {}, {}},
        // A file written by another program repeated an id: the second item
        // with it is the same item in all three, and mine's edit to it stays.
        {"repeated ids", {{1, "a"}, {2, "b"}, {1, "c"}}, {{1, "a"}, {2, "b"}, {1, "A"}},
         {{1, "theirs"}, {2, "b"}, {1, "c"}}, {"theirs", "b", "A"}, {}, {{1, 3}}},
        // Another program swapped two items that share an id: each side's
        // twin is the base's item it holds the same as, not the one at its
        // place, so neither item is taken for the other and none is lost.
        {"theirs swapped twins", {{1, "a"}, {1, "b"}}, {{1, "A"}, {1, "b"}}, {{1, "b"}, {1, "a"}}, {"b", "A"}, {},
         {{1, 2}}},
        {"theirs swapped twins both of which mine changed", {{1, "a"}, {1, "b"}}, {{1, "A"}, {1, "B"}},
         {{1, "b"}, {1, "a"}}, {"B", "A"}, {}, {{1, 2}}},
        {"theirs swapped twins and changed one", {{1, "a"}, {1, "b"}}, {{1, "a"}, {1, "B"}}, {{1, "b"}, {1, "a2"}},
         {"B", "a2"}, {}, {{1, 2}}},
        {"mine swapped twins and changed one", {{1, "a"}, {1, "b"}}, {{1, "b"}, {1, "A"}}, {{1, "a"}, {1, "b2"}},
         {"b2", "A"}, {}, {{1, 2}}},
        // No id stands above the largest: both added under the same free id.
        {"the counter's top", {{kTop, "a"}}, {{kTop, "a"}, {1, "mine"}}, {{kTop, "a"}, {1, "theirs"}},
         {"a", "theirs", "mine"}, {}, {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Project mine = board(c.mine);
        const CarriedOver carried = carry_change_over(board(c.base), mine, board(c.theirs));
        EXPECT_EQ(texts(carried.project), c.expected);
        EXPECT_EQ(carried.report.moved_by_both, c.moved_by_both);
        EXPECT_EQ(carried.report.renumbered, c.renumbered);
        expect_unique_ids(carried, mine);
        // Mine's own items are found where they went.
        for (std::size_t i = 0; i < mine.elements.size(); ++i) {
            const std::string text = std::get<TextKind>(mine.elements[i].kind).text;
            if (text != "mine" && text != "A") continue;
            ASSERT_TRUE(carried.report.mine_at[i]) << text;
            EXPECT_EQ(std::get<TextKind>(carried.project.elements[*carried.report.mine_at[i]].kind).text, text);
        }
    }
}

// Both writers changed one item or the settings; `theirs` and `mine` change
// copies of the base, `check` looks at the merged project.
struct FieldCase {
    const char* what;
    // Makes the base's first item a card.
    bool card;
    std::function<void(Project&)> theirs;
    std::function<void(Project&)> mine;
    std::function<void(const Project&)> check;
    std::vector<Overwritten> overwritten;
};

TEST(CarryChangeOver, MergesFieldByFieldAndNamesWhatTheLaterWriterOverwrote) {
    const std::vector<FieldCase> cases = {
        {"same item, other fields", false,
         [](Project& p) { p.elements[0].pos = {300.0f, -120.0f}; },
         [](Project& p) { p.elements[0].narration = Narration{"Hi", "system", "Alex", "n.wav", 2.0f, 0.0f}; },
         [](const Project& p) {
             EXPECT_EQ(p.elements[0].pos, (Pair{300.0f, -120.0f}));
             ASSERT_TRUE(p.elements[0].narration);
             EXPECT_EQ(p.elements[0].narration->text, "Hi");
         },
         {}},
        {"same item, text against size inside its kind", false,
         [](Project& p) { text_of(p, 0).text = "Hello again"; },
         [](Project& p) { text_of(p, 0).size = 72.0f; },
         [](const Project& p) {
             EXPECT_EQ(std::get<TextKind>(p.elements[0].kind).text, "Hello again");
             EXPECT_EQ(std::get<TextKind>(p.elements[0].kind).size, 72.0f);
         },
         {}},
        {"same field, different values: the later writer's", false,
         [](Project& p) {
             text_of(p, 1).text = "Theirs";
             p.elements[1].scale = 2.0f;
         },
         [](Project& p) {
             text_of(p, 1).text = "Mine";
             p.elements[1].reveal = Reveal::Fade;
         },
         [](const Project& p) {
             EXPECT_EQ(std::get<TextKind>(p.elements[1].kind).text, "Mine");
             EXPECT_EQ(p.elements[1].scale, 2.0f);
             EXPECT_EQ(p.elements[1].reveal, Reveal::Fade);
         },
         {{.item = 2, .field = "kind.text"}}},
        {"same field, same value: no clash", false,
         [](Project& p) { p.elements[0].pause_secs = 3.0f; },
         [](Project& p) { p.elements[0].pause_secs = 3.0f; },
         [](const Project& p) { EXPECT_EQ(p.elements[0].pause_secs, 3.0f); },
         {}},
        {"a kind changed against a field inside the old kind", false,
         [](Project& p) { text_of(p, 0).font = "Typewriter"; },
         [](Project& p) { p.elements[0].kind = DrawingKind{"rocket"}; },
         [](const Project& p) { EXPECT_EQ(std::get<DrawingKind>(p.elements[0].kind).name, "rocket"); },
         {{.item = 1, .field = "kind"}}},
        {"card fields merge key by key", true,
         [](Project& p) {
             p.elements[0].kind = WebKind{Card{"title", {{"title", "Theirs"}, {"sub", "s"}}, true, ""}, 600.0f};
         },
         [](Project& p) {
             p.elements[0].kind = WebKind{Card{"title", {{"title", "Base"}, {"sub", "Mine"}}, true, ""}, 600.0f};
         },
         [](const Project& p) {
             const Card& card = std::get<WebKind>(p.elements[0].kind).card;
             EXPECT_EQ(card.fields.at("title"), "Theirs");
             EXPECT_EQ(card.fields.at("sub"), "Mine");
         },
         {}},
        {"both change settings", false,
         [](Project& p) {
             p.title = "Theirs";
             p.background = Rgb{10, 20, 30};
         },
         [](Project& p) {
             p.title = "Mine";
             p.captions = true;
         },
         [](const Project& p) {
             EXPECT_EQ(p.title, "Mine");
             EXPECT_TRUE(p.captions);
             EXPECT_EQ(p.background, (Rgb{10, 20, 30}));
         },
         {{.item = std::nullopt, .field = "title"}}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        Project base = board({{1, "a"}, {2, "b"}});
        if (c.card)
            base.elements[0].kind = WebKind{Card{"title", {{"title", "Base"}, {"sub", "s"}}, true, ""}, 600.0f};
        Project theirs = base;
        c.theirs(theirs);
        Project mine = base;
        c.mine(mine);
        const CarriedOver carried = carry_change_over(base, mine, theirs);
        c.check(carried.project);
        EXPECT_EQ(carried.report.overwritten, c.overwritten);
        EXPECT_TRUE(carried.report.removed_while_changed.empty());
        expect_unique_ids(carried, mine);
    }
}

TEST(CarryChangeOver, AnItemOneSideRemovedStaysRemovedAndTheOtherSidesEditIsNamed) {
    const Project base = board({{1, "a"}, {2, "b"}});
    for (const Writer remover : {Writer::Theirs, Writer::Mine}) {
        SCOPED_TRACE(remover == Writer::Theirs ? "theirs removed, mine edited" : "mine removed, theirs edited");
        Project removed = base;
        removed.elements.erase(removed.elements.begin());
        Project edited = base;
        edited.elements[0].pos = {5.0f, 5.0f};
        const Project& mine = remover == Writer::Theirs ? edited : removed;
        const Project& theirs = remover == Writer::Theirs ? removed : edited;
        const CarriedOver carried = carry_change_over(base, mine, theirs);
        EXPECT_EQ(texts(carried.project), std::vector<std::string>{"b"});
        ASSERT_EQ(carried.report.removed_while_changed.size(), 1u);
        const RemovedWhileChanged& dropped = carried.report.removed_while_changed[0];
        EXPECT_EQ(dropped.item.id, 1u);
        EXPECT_EQ(dropped.item.pos, (Pair{5.0f, 5.0f}));
        EXPECT_EQ(dropped.changed_by, remover == Writer::Theirs ? Writer::Mine : Writer::Theirs);
        EXPECT_TRUE(carried.report.overwritten.empty());
    }
}

// Both added items under the same new id, and the newer file's id counter
// fell behind its items: every id ends unique and the counter above them.
TEST(CarryChangeOver, AddsOnBothSidesGetUniqueIdsAboveAStaleCounter) {
    const Project base = board({{1, "a"}});
    Project mine = board({{1, "a"}, {2, "mine"}, {3, "mine too"}});
    Project theirs = board({{1, "a"}, {2, "theirs"}});
    theirs.next_id = 2;
    const CarriedOver carried = carry_change_over(base, mine, theirs);
    EXPECT_EQ(texts(carried.project), (std::vector<std::string>{"a", "theirs", "mine", "mine too"}));
    expect_unique_ids(carried, mine);
    EXPECT_GE(carried.project.next_id, 5u);
    // The id theirs gave first stays theirs; mine's new item that took no
    // taken id keeps its own.
    EXPECT_EQ(carried.project.elements[1].id, 2u);
    EXPECT_EQ(carried.project.elements[3].id, 3u);
    ASSERT_TRUE(carried.report.mine_at[1]);
    EXPECT_EQ(*carried.report.mine_at[1], 2u);
}

}  // namespace
}  // namespace ovrane::model
