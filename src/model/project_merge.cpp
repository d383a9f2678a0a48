#include "model/project_merge.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/item_ids.hpp"
#include "model/project_form.hpp"
#include "model/repeated_ids.hpp"

namespace ovrane::model {

namespace {

using Ids = std::unordered_set<std::uint64_t>;
using Order = std::vector<std::uint64_t>;
// The items of a version by id: each looked up once, never searched for.
using ById = std::unordered_map<std::uint64_t, const Element*>;
using Places = std::unordered_map<std::uint64_t, std::size_t>;

// The settings: every stored field but the items and the id counter, which
// are carried over on their own. The stored form is the one list of them, so
// a setting added later is merged too.
void merge_settings(const Project& base, const Project& mine, Project& result, std::vector<Overwritten>& overwritten) {
    for (const Field<Project>& field : Record<Project>::fields) {
        if (field.rule.key == "elements" || field.rule.key == "next_id") continue;
        MergeClashes clashes;
        field.merge(base, mine, result, clashes, field.rule.key);
        for (std::string& at : clashes) overwritten.push_back({.item = std::nullopt, .field = std::move(at)});
    }
}

// An item both sides kept, field by field.
Element merge_item(const Element& base, const Element& mine, const Element& theirs,
                   std::vector<Overwritten>& overwritten) {
    MergeClashes clashes;
    Element merged = merged_value(base, mine, theirs, clashes, "");
    for (std::string& at : clashes) overwritten.push_back({.item = theirs.id, .field = std::move(at)});
    return merged;
}

// False when an id repeats.
bool index_by_id(const std::vector<Element>& items, ById& by_id) {
    by_id.clear();
    by_id.reserve(items.size());
    for (const Element& item : items)
        if (!by_id.emplace(item.id, &item).second) return false;
    return true;
}

Order order_of(const std::vector<Element>& items, const Ids& among) {
    Order order;
    order.reserve(among.size());
    for (const Element& item : items)
        if (among.contains(item.id)) order.push_back(item.id);
    return order;
}

Places places_in(const Order& order) {
    Places place;
    place.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) place.emplace(order[i], i);
    return place;
}

// The items of `after` that moved from their place in `before` (two orders
// of the same ids): those outside a longest run of items still in their
// order, so a single item taken elsewhere counts as that one move. The run
// is the longest increasing run of the items' places in `before`.
Ids moved_items(const Order& before, const Order& after) {
    if (before == after) return {};
    const Places place = places_in(before);
    std::vector<std::size_t> was(after.size());
    for (std::size_t j = 0; j < after.size(); ++j) was[j] = place.at(after[j]);
    // tails[k]: the index in `after` of the item ending the best run of
    // length k + 1 found so far; previous[j]: the item before j in its run.
    std::vector<std::size_t> tails;
    std::vector<std::optional<std::size_t>> previous(after.size());
    for (std::size_t j = 0; j < after.size(); ++j) {
        auto slot = std::ranges::lower_bound(tails, was[j], {}, [&](std::size_t k) { return was[k]; });
        if (slot != tails.begin()) previous[j] = *(slot - 1);
        if (slot == tails.end()) tails.push_back(j);
        else *slot = j;
    }
    std::vector<bool> stayed(after.size());
    for (std::optional<std::size_t> j = tails.empty() ? std::nullopt : std::optional(tails.back()); j; j = previous[*j])
        stayed[*j] = true;
    Ids moved;
    for (std::size_t j = 0; j < after.size(); ++j)
        if (!stayed[j]) moved.insert(after[j]);
    return moved;
}

// What goes at the front, after one item (by its id) or at the end.
template <class T>
struct Slots {
    std::vector<T> front{};
    std::unordered_map<std::uint64_t, std::vector<T>> after{};
    std::vector<T> end{};

    std::vector<T>& at(std::optional<std::uint64_t> anchor) { return anchor ? after[*anchor] : front; }
    std::vector<T>* find(std::uint64_t anchor) {
        auto found = after.find(anchor);
        return found == after.end() ? nullptr : &found->second;
    }
};

// The items of `order` in `movers`, each after the nearest item before it
// that is in `still` (at the front when none is).
Slots<std::uint64_t> moves_by_place(const Order& order, const Ids& movers, const Ids& still) {
    Slots<std::uint64_t> slots;
    std::optional<std::uint64_t> anchor;
    for (std::uint64_t id : order) {
        if (still.contains(id)) anchor = id;
        else if (movers.contains(id)) slots.at(anchor).push_back(id);
    }
    return slots;
}

// The order of the items all three kept. Those neither side moved keep their
// order; each item one side moved goes where that side put it: after the
// nearest item before it there that neither moved, and among the other moved
// items there in mine's order. An item both moved goes where mine put it,
// listed in `moved_by_both` when theirs put it after another item.
Order kept_order(const Order& base, const Order& mine, const Order& theirs, std::vector<std::uint64_t>& moved_by_both) {
    const Ids mine_moved = moved_items(base, mine);
    const Ids their_moved = moved_items(base, theirs);
    if (mine_moved.empty() && their_moved.empty()) return base;
    Ids still;
    Order unmoved;
    for (std::uint64_t id : base)
        if (!mine_moved.contains(id) && !their_moved.contains(id)) {
            still.insert(id);
            unmoved.push_back(id);
        }
    const Places mine_place = places_in(mine);
    const Places their_place = places_in(theirs);
    Ids theirs_only;
    for (std::uint64_t id : mine)
        if (their_moved.contains(id) && !mine_moved.contains(id)) {
            theirs_only.insert(id);
        } else if (their_moved.contains(id)) {
            const std::size_t m = mine_place.at(id);
            const std::size_t t = their_place.at(id);
            if ((m == 0) != (t == 0) || (m > 0 && t > 0 && mine[m - 1] != theirs[t - 1])) moved_by_both.push_back(id);
        }
    Slots<std::uint64_t> mine_moves = moves_by_place(mine, mine_moved, still);
    Slots<std::uint64_t> their_moves = moves_by_place(theirs, theirs_only, still);
    Order order;
    order.reserve(base.size());
    const auto place = [&](std::vector<std::uint64_t>* theirs_there, std::vector<std::uint64_t>* mine_there) {
        static const std::vector<std::uint64_t> none;
        const auto& t = theirs_there ? *theirs_there : none;
        const auto& m = mine_there ? *mine_there : none;
        std::ranges::merge(t, m, std::back_inserter(order), {},
                           [&](std::uint64_t id) { return mine_place.at(id); },
                           [&](std::uint64_t id) { return mine_place.at(id); });
    };
    place(&their_moves.front, &mine_moves.front);
    for (std::uint64_t id : unmoved) {
        order.push_back(id);
        place(their_moves.find(id), mine_moves.find(id));
    }
    return order;
}

// The items of `from` not in `base`, each after the nearest item before it
// that is in `kept` (at the front when none is), or at the end when no item
// of `kept` follows it.
template <class Make>
Slots<Element> additions(const std::vector<Element>& from, const ById& base, const Ids& kept, Make make) {
    Slots<Element> slots;
    std::optional<std::uint64_t> anchor;
    // The items added since the last kept one, which stay last when no kept
    // item follows them.
    std::vector<Element> pending;
    for (const Element& item : from) {
        if (kept.contains(item.id)) {
            std::ranges::move(pending, std::back_inserter(slots.at(anchor)));
            pending.clear();
            anchor = item.id;
        }
        if (!base.contains(item.id)) pending.push_back(make(item));
    }
    std::ranges::move(pending, std::back_inserter(anchor ? slots.end : slots.front));
    return slots;
}

void move_into(std::vector<Element>& items, std::vector<Element>* added) {
    if (added) std::ranges::move(*added, std::back_inserter(items));
}

}  // namespace

CarriedOver carry_change_over(const Project& base_given, const Project& mine_given, const Project& theirs_given) {
    CarriedOver carried;
    Project& result = carried.project;
    CarryReport& report = carried.report;

    // Repeated ids are made unique in all three alike before anything is
    // keyed by them.
    const Project* base = &base_given;
    const Project* mine = &mine_given;
    const Project* theirs = &theirs_given;
    ById base_by_id;
    ById mine_by_id;
    ById their_by_id;
    std::vector<Project> renumbered;
    NewIds new_ids;
    const bool base_unique = index_by_id(base->elements, base_by_id);
    const bool mine_unique = index_by_id(mine->elements, mine_by_id);
    if (base_unique && mine_unique && index_by_id(theirs->elements, their_by_id)) {
        new_ids = new_ids_beside({base, mine, theirs});
    } else {
        renumbered = {base_given, mine_given, theirs_given};
        base = &renumbered[0];
        mine = &renumbered[1];
        theirs = &renumbered[2];
        new_ids = new_ids_beside({base, mine, theirs});
        // The base's repeats take new ids in file order; each side's are the
        // base's items they hold the same as, wherever that side moved them,
        // so that no side's item is taken for its twin.
        report.renumbered = make_ids_unique(renumbered[0], nullptr, new_ids);
        for (Project* side : {&renumbered[1], &renumbered[2]})
            for (const Renumbered& given : make_ids_unique(*side, &renumbered[0], new_ids))
                if (std::ranges::find(report.renumbered, given) == report.renumbered.end())
                    report.renumbered.push_back(given);
        index_by_id(base->elements, base_by_id);
        index_by_id(mine->elements, mine_by_id);
        index_by_id(theirs->elements, their_by_id);
    }

    result = clone_project(*theirs);
    result.elements.clear();
    merge_settings(*base, *mine, result, report.overwritten);

    // The items all three still have.
    Ids kept;
    kept.reserve(base->elements.size());
    for (const Element& item : base->elements)
        if (mine_by_id.contains(item.id) && their_by_id.contains(item.id)) kept.insert(item.id);

    // An item one side removed stays removed; a change the other side made
    // to it is dropped, and said.
    for (const Element& before : base->elements) {
        const auto ours = mine_by_id.find(before.id);
        const auto other = their_by_id.find(before.id);
        if (ours != mine_by_id.end() && other == their_by_id.end() && !(*ours->second == before))
            report.removed_while_changed.push_back({.item = clone_element(*ours->second), .changed_by = Writer::Mine});
        if (other != their_by_id.end() && ours == mine_by_id.end() && !(*other->second == before))
            report.removed_while_changed.push_back(
                {.item = clone_element(*other->second), .changed_by = Writer::Theirs});
    }

    // What each side added follows the item it followed on that side; mine's
    // keeps its id unless theirs (or the base) has it.
    std::unordered_map<std::uint64_t, std::uint64_t> renamed;
    Slots<Element> their_added = additions(theirs->elements, base_by_id, kept, clone_element);
    Slots<Element> mine_added = additions(mine->elements, base_by_id, kept, [&](const Element& item) {
        Element added = clone_element(item);
        if (their_by_id.contains(item.id) || base_by_id.contains(item.id)) {
            added.id = new_ids.take();
            renamed.emplace(item.id, added.id);
        }
        return added;
    });

    result.elements.reserve(theirs->elements.size() + mine->elements.size());
    move_into(result.elements, &their_added.front);
    move_into(result.elements, &mine_added.front);
    for (std::uint64_t id :
         kept_order(order_of(base->elements, kept), order_of(mine->elements, kept), order_of(theirs->elements, kept),
                    report.moved_by_both)) {
        result.elements.push_back(
            merge_item(*base_by_id.at(id), *mine_by_id.at(id), *their_by_id.at(id), report.overwritten));
        move_into(result.elements, their_added.find(id));
        move_into(result.elements, mine_added.find(id));
    }
    move_into(result.elements, &their_added.end);
    move_into(result.elements, &mine_added.end);
    result.next_id = new_ids.counter();

    const Places result_place = [&] {
        Places place;
        place.reserve(result.elements.size());
        for (std::size_t i = 0; i < result.elements.size(); ++i) place.emplace(result.elements[i].id, i);
        return place;
    }();
    report.mine_at.reserve(mine->elements.size());
    for (const Element& item : mine->elements) {
        const auto was_renamed = renamed.find(item.id);
        const auto found = result_place.find(was_renamed == renamed.end() ? item.id : was_renamed->second);
        report.mine_at.push_back(found == result_place.end() ? std::nullopt : std::optional(found->second));
    }
    return carried;
}

}  // namespace ovrane::model
