#pragma once
// Which item a repeated id names. A file written by hand or by another
// program may give two items one id; each read makes them unique, and a read
// of a file this program has already read (a reload before a write, the
// editor taking a change over) must give each repeated item the id it had
// before, wherever the other program put it: otherwise an edit meant for one
// item lands on its twin.
#include <vector>

#include "model/item_ids.hpp"
#include "model/project.hpp"

namespace ovrane::model {

// Makes the ids of `version` unique, each item keeping its id where no item
// before it holds it. With no `known` version, the later items with an id
// take new ones from `ids` in file order (give_repeated_ids_new_ones): the
// same bytes always read the same way. With `known` (an earlier version of
// the same project, its ids unique), an item with a repeated id takes the id
// of the item of `known` it is: the one holding the same, or failing that the
// one differing in the fewest fields, among the known items with that id or
// with an id `version` doesn't hold. What is matched to nothing keeps the
// stored id where no match took it, else takes a new one from `ids`, which
// must be beside `version` and `known` both. Answers each changed id once.
std::vector<Renumbered> make_ids_unique(Project& version, const Project* known, NewIds& ids);

}  // namespace ovrane::model
