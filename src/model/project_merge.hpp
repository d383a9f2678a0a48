#pragma once
// Carrying one writer's change over to a project that another writer changed
// meanwhile: what the first did to the version both started from is done
// again to the other's version, item by item and setting by setting.
#include <cstddef>
#include <optional>
#include <vector>

#include "model/project.hpp"

namespace ovrane::model {

struct CarriedOver {
    Project project{};
    // For each item of `mine`, where it ended up in `project`: none for an
    // item the other writer removed.
    std::vector<std::optional<std::size_t>> mine_at{};
};

// `theirs` with what turned `base` into `mine`:
// - a setting `mine` changed takes mine's value, every other one theirs;
// - items go by id: an item `mine` removed is removed, one it changed takes
//   mine's content (unless theirs removed it), one it added is added under a
//   fresh id after the item it followed in `mine`, behind what theirs added
//   there; everything else stays as theirs has it;
// - when `mine` put the items both kept in another order, mine's order wins
//   and theirs' additions follow the items they followed in theirs.
CarriedOver carry_change_over(const Project& base, const Project& mine, const Project& theirs);

}  // namespace ovrane::model
