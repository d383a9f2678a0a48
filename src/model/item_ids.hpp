#pragma once
// Ids of board items. A stored file may have been written by hand or by
// another program, so its counter (`next_id`) is only a hint: a new item's id
// is above every id the project holds, and ids that repeat are made unique
// before anything is keyed by them.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "model/project.hpp"

namespace ovrane::model {

// Ids for new items beside one or more versions of a project: none of them
// holds an id given here.
struct NewIds {
    // The next id to give while it is above every id held.
    std::uint64_t next = 1;
    // The largest id held; none when no item is.
    std::optional<std::uint64_t> top{};
    // The items whose ids are held, and (once an id has to be found below the
    // top) those ids, sorted.
    std::vector<const std::vector<Element>*> lists{};
    std::vector<std::uint64_t> held{};

    // An id above every id held and at least the counter; once the top is
    // reached, the lowest free id from the counter on. The largest id there
    // is is never given: no counter could stand above it. Ids taken one after
    // another differ, even before their items are added.
    std::uint64_t take();
    // The counter to store: above every id held and every id given, where
    // there is such a number.
    std::uint64_t counter() const;
};

NewIds new_ids_beside(std::initializer_list<const Project*> versions);

// The id of a new item of `project` (NewIds::take); the project's counter
// then stands above it.
std::uint64_t new_item_id(Project& project);

// An item that had the id of an item before it and was given a new one.
struct Renumbered {
    std::uint64_t was = 0;
    std::uint64_t now = 0;
    bool operator==(const Renumbered&) const = default;
};

// Gives each item whose id an earlier item of its project holds a new id
// from `ids` (new_ids_beside all `versions`). The versions are of one
// project: the second item with id 7 takes the same new id in each. Answers
// each new id once; a version that had repeated ids ends with its counter
// next to the ids given.
std::vector<Renumbered> give_repeated_ids_new_ones(const std::vector<Project*>& versions, NewIds& ids);

}  // namespace ovrane::model
