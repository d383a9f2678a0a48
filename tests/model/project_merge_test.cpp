// One writer's change carried over to a project another writer changed
// meanwhile: nothing either of them did is lost, items go by id, and every id
// stays unique.
#include <gtest/gtest.h>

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

struct Case {
    const char* what;
    Items base;
    Items mine;
    Items theirs;
    std::vector<std::string> expected;
};

TEST(CarryChangeOver, KeepsBothWritersItems) {
    const std::vector<Case> cases = {
        {"both added at the end", {{1, "a"}}, {{1, "a"}, {2, "mine"}}, {{1, "a"}, {2, "theirs"}},
         {"a", "theirs", "mine"}},
        {"mine added in the middle", {{1, "a"}, {2, "b"}}, {{1, "a"}, {3, "mine"}, {2, "b"}},
         {{1, "a"}, {2, "b"}, {3, "theirs"}}, {"a", "mine", "b", "theirs"}},
        {"mine added first", {{1, "a"}}, {{2, "mine"}, {1, "a"}}, {{1, "a"}, {2, "theirs"}},
         {"mine", "a", "theirs"}},
        {"mine changed one, theirs added", {{1, "a"}, {2, "b"}}, {{1, "A"}, {2, "b"}},
         {{1, "a"}, {2, "b"}, {3, "theirs"}}, {"A", "b", "theirs"}},
        {"mine removed one, theirs changed another", {{1, "a"}, {2, "b"}}, {{2, "b"}}, {{1, "a"}, {2, "B"}},
         {"B"}},
        {"theirs removed the one mine changed", {{1, "a"}, {2, "b"}}, {{1, "A-gone"}, {2, "b"}}, {{2, "b"}}, {"b"}},
        {"mine moved one, theirs added after a", {{1, "a"}, {2, "b"}}, {{2, "b"}, {1, "a"}},
         {{1, "a"}, {3, "theirs"}, {2, "b"}}, {"b", "a", "theirs"}},
        {"theirs moved one, mine added", {{1, "a"}, {2, "b"}}, {{1, "a"}, {2, "b"}, {3, "mine"}},
         {{2, "b"}, {1, "a"}}, {"b", "a", "mine"}},
        {"mine changed nothing", {{1, "a"}}, {{1, "a"}}, {{1, "a"}, {2, "theirs"}}, {"a", "theirs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Project base = board(c.base);
        const Project mine = board(c.mine);
        const CarriedOver carried = carry_change_over(base, mine, board(c.theirs));
        EXPECT_EQ(texts(carried.project), c.expected);
        std::set<std::uint64_t> ids;
        for (const Element& item : carried.project.elements) {
            ids.insert(item.id);
            EXPECT_LT(item.id, carried.project.next_id);
        }
        EXPECT_EQ(ids.size(), carried.project.elements.size());
        // Mine's own items are found where they went.
        ASSERT_EQ(carried.mine_at.size(), mine.elements.size());
        for (std::size_t i = 0; i < mine.elements.size(); ++i) {
            const std::string text = std::get<TextKind>(mine.elements[i].kind).text;
            if (text != "mine" && text != "A") continue;
            ASSERT_TRUE(carried.mine_at[i]) << text;
            EXPECT_EQ(std::get<TextKind>(carried.project.elements[*carried.mine_at[i]].kind).text, text);
        }
    }
}

TEST(CarryChangeOver, SettingsChangedBySeparateWritersAreBothKept) {
    Project base = board({{1, "a"}});
    Project mine = base;
    mine.title = "Mine";
    mine.captions = !base.captions;
    Project theirs = base;
    theirs.background = Rgb{10, 20, 30};
    theirs.title = "Theirs";
    const Project carried = carry_change_over(base, mine, theirs).project;
    // Mine changed the title, so mine's wins; the background is theirs.
    EXPECT_EQ(carried.title, "Mine");
    EXPECT_EQ(carried.captions, mine.captions);
    EXPECT_EQ(carried.background, (Rgb{10, 20, 30}));
    EXPECT_EQ(carried.music, base.music);
}

}  // namespace
}  // namespace ovrane::model
