#pragma once
// Carrying one writer's change over to a project that another writer changed
// meanwhile: what the first did to the version both started from is done
// again to the other's version, field by field, and what could not be kept
// of both is reported so the writer can say so.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/item_ids.hpp"
#include "model/project.hpp"

namespace ovrane::model {

// A stored field both writers changed, each to a value of its own: mine's
// value was kept over theirs.
struct Overwritten {
    // The id of the item; none for a setting of the project.
    std::optional<std::uint64_t> item{};
    // The stored keys leading to the field: "pos", "kind.text", "title".
    std::string field{};
    bool operator==(const Overwritten&) const = default;
};

enum class Writer { Mine, Theirs };

// An item one writer removed while the other changed it: it stays removed,
// and the change made to it is dropped.
struct RemovedWhileChanged {
    // The item as the writer that changed it left it.
    Element item{};
    Writer changed_by = Writer::Mine;
};

struct CarryReport {
    // For each item of `mine`, where it ended up in the merged project: none
    // for an item the other writer removed.
    std::vector<std::optional<std::size_t>> mine_at{};
    std::vector<Overwritten> overwritten{};
    std::vector<RemovedWhileChanged> removed_while_changed{};
    // The ids of the items both writers moved, each to a place of its own:
    // mine's place was kept.
    std::vector<std::uint64_t> moved_by_both{};
    // Items that had the id of an item before them (in any of the three) and
    // were given a new one, named by it.
    std::vector<Renumbered> renumbered{};
};

struct CarriedOver {
    Project project{};
    CarryReport report{};
};

// `theirs` with what turned `base` into `mine`, each item looked up by id
// once, so the cost grows little faster than the number of items:
// - repeated ids are first made unique in all three alike: the base's in
//   file order, and an item of either side takes the id of the base's item
//   it holds the same as (or differs from least), wherever it stands
//   (listed in `renumbered`);
// - every stored field (of the settings and of each item both still have,
//   down into nested records and card fields) that only one side changed
//   takes that side's value; one both changed to different values takes
//   mine's, listed in `overwritten`;
// - an item either side removed stays removed (a change the other made to
//   it is dropped and listed); what each side added is kept, mine's under a
//   fresh id where its id is taken, after the item it followed in `mine`;
// - the items neither side moved keep their order; an item one side moved
//   goes where that side put it, after the nearest item before it there
//   that neither moved; one both moved goes where mine put it (listed in
//   `moved_by_both` when theirs put it elsewhere); what a side added follows
//   the item it followed there, or stays last;
// - `next_id` ends above every id.
CarriedOver carry_change_over(const Project& base, const Project& mine, const Project& theirs);

}  // namespace ovrane::model
