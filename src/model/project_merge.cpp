#include "model/project_merge.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "model/project_form.hpp"

namespace ovrane::model {

namespace {

using Ids = std::set<std::uint64_t>;

// The anchor of items added after every item both sides kept: they stay last.
constexpr std::uint64_t kAtTheEnd = std::numeric_limits<std::uint64_t>::max();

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

const Element* find_by_id(const std::vector<Element>& items, std::uint64_t id) {
    auto found = std::ranges::find(items, id, &Element::id);
    return found == items.end() ? nullptr : &*found;
}

Ids ids_of(const std::vector<Element>& items) {
    Ids ids;
    for (const Element& item : items) ids.insert(item.id);
    return ids;
}

std::vector<std::uint64_t> order_of(const std::vector<Element>& items, const Ids& among) {
    std::vector<std::uint64_t> order;
    for (const Element& item : items)
        if (among.contains(item.id)) order.push_back(item.id);
    return order;
}

// The items of `after` that moved from their place in `before` (two orders
// of the same ids): those outside a longest run of items still in their
// order, so a single item taken elsewhere counts as that one move. The run
// is the longest increasing run of the items' places in `before`.
Ids moved_items(const std::vector<std::uint64_t>& before, const std::vector<std::uint64_t>& after) {
    if (before == after) return {};
    std::map<std::uint64_t, std::size_t> place;
    for (std::size_t i = 0; i < before.size(); ++i) place[before[i]] = i;
    // tails[k]: the index in `after` of the item ending the best run of
    // length k + 1 found so far; previous[j]: the item before j in its run.
    std::vector<std::size_t> tails;
    std::vector<std::optional<std::size_t>> previous(after.size());
    for (std::size_t j = 0; j < after.size(); ++j) {
        const std::size_t at = place.at(after[j]);
        auto slot = std::ranges::lower_bound(tails, at, {}, [&](std::size_t k) { return place.at(after[k]); });
        if (slot != tails.begin()) previous[j] = *(slot - 1);
        if (slot == tails.end()) tails.push_back(j);
        else *slot = j;
    }
    Ids stayed;
    for (std::optional<std::size_t> j = tails.empty() ? std::nullopt : std::optional(tails.back()); j; j = previous[*j])
        stayed.insert(after[*j]);
    Ids moved;
    for (std::uint64_t id : after)
        if (!stayed.contains(id)) moved.insert(id);
    return moved;
}

// Takes the `moved` items out of `items` and puts each back right after the
// item it follows in `order` (at the front when it follows none). What the
// other side added right after a moved item (up to the next item of `kept`)
// goes with it, as it was added after that item.
void apply_moves(std::vector<Element>& items, const std::vector<std::uint64_t>& order, const Ids& moved,
                 const Ids& kept) {
    if (moved.empty()) return;
    std::map<std::uint64_t, std::vector<Element>> taken;
    std::vector<Element> staying;
    std::vector<Element>* group = nullptr;
    for (Element& item : items) {
        if (moved.contains(item.id)) group = &taken[item.id];
        else if (kept.contains(item.id)) group = nullptr;
        (group ? *group : staying).push_back(std::move(item));
    }
    items = std::move(staying);
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto it = taken.find(order[i]);
        if (it == taken.end()) continue;
        std::size_t at = 0;
        if (i > 0) {
            auto before = std::ranges::find(items, order[i - 1], &Element::id);
            at = before == items.end() ? items.size() : static_cast<std::size_t>(before - items.begin()) + 1;
        }
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(it->second.begin()),
                     std::make_move_iterator(it->second.end()));
    }
}

// Inserts each item of `added` (in its order) after the item with the id it
// is keyed by (none: at the front; kAtTheEnd: last), behind whatever already
// follows that item up to the next item of `kept`.
void insert_after_anchors(std::vector<Element>& items, const Ids& kept,
                          std::vector<std::pair<std::optional<std::uint64_t>, Element>> added) {
    for (auto& [anchor, item] : added) {
        std::size_t at = 0;
        if (anchor == kAtTheEnd) {
            at = items.size();
        } else if (anchor) {
            auto found = std::ranges::find(items, *anchor, &Element::id);
            at = found == items.end() ? items.size() : static_cast<std::size_t>(found - items.begin()) + 1;
        }
        while (at < items.size() && !kept.contains(items[at].id)) ++at;
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    }
}

// The items of `from` not in `base`, each keyed by the nearest item before it
// that is in `kept`, or by kAtTheEnd when no item of `kept` follows it.
template <class Make>
std::vector<std::pair<std::optional<std::uint64_t>, Element>> additions(const std::vector<Element>& from,
                                                                        const Ids& base, const Ids& kept,
                                                                        Make make) {
    std::vector<std::pair<std::optional<std::uint64_t>, Element>> added;
    std::optional<std::uint64_t> anchor;
    std::size_t after_last_kept = 0;
    for (const Element& item : from) {
        if (kept.contains(item.id)) {
            anchor = item.id;
            after_last_kept = added.size();
        }
        if (!base.contains(item.id)) added.emplace_back(anchor, make(item));
    }
    if (anchor)
        for (std::size_t i = after_last_kept; i < added.size(); ++i) added[i].first = kAtTheEnd;
    return added;
}

std::uint64_t above_every_id(const std::vector<Element>& items) {
    std::uint64_t above = 0;
    for (const Element& item : items) above = std::max(above, item.id + 1);
    return above;
}

}  // namespace

CarriedOver carry_change_over(const Project& base, const Project& mine, const Project& theirs) {
    CarriedOver carried;
    Project& result = carried.project;
    CarryReport& report = carried.report;
    result = clone_project(theirs);
    merge_settings(base, mine, result, report.overwritten);

    const Ids base_ids = ids_of(base.elements);
    const Ids mine_ids = ids_of(mine.elements);
    const Ids their_ids = ids_of(theirs.elements);
    // The items all three still have.
    Ids kept;
    for (std::uint64_t id : base_ids)
        if (mine_ids.contains(id) && their_ids.contains(id)) kept.insert(id);

    // An item one side removed stays removed; a change the other side made
    // to it is dropped, and said.
    for (const Element& before : base.elements) {
        const Element* ours = find_by_id(mine.elements, before.id);
        const Element* other = find_by_id(theirs.elements, before.id);
        if (ours && !other && !(*ours == before))
            report.removed_while_changed.push_back({.item = clone_element(*ours), .changed_by = Writer::Mine});
        if (other && !ours && !(*other == before))
            report.removed_while_changed.push_back({.item = clone_element(*other), .changed_by = Writer::Theirs});
    }

    // Theirs' items in theirs' order, less what mine removed, those both kept
    // merged field by field.
    result.elements.clear();
    for (const Element& item : theirs.elements) {
        if (kept.contains(item.id))
            result.elements.push_back(
                merge_item(*find_by_id(base.elements, item.id), *find_by_id(mine.elements, item.id), item,
                           report.overwritten));
        else if (!base_ids.contains(item.id))
            result.elements.push_back(clone_element(item));
    }
    // The items mine moved, moved again.
    const std::vector<std::uint64_t> mine_order = order_of(mine.elements, kept);
    apply_moves(result.elements, mine_order, moved_items(order_of(base.elements, kept), mine_order), kept);

    // What mine added keeps its id unless theirs (or the base) has it.
    std::uint64_t next_id = std::max({theirs.next_id, mine.next_id, base.next_id, above_every_id(theirs.elements),
                                      above_every_id(mine.elements), above_every_id(base.elements)});
    std::map<std::uint64_t, std::uint64_t> renamed;
    insert_after_anchors(result.elements, kept, additions(mine.elements, base_ids, kept, [&](const Element& item) {
                             Element added = clone_element(item);
                             if (their_ids.contains(item.id) || base_ids.contains(item.id)) {
                                 renamed[item.id] = next_id;
                                 added.id = next_id++;
                             }
                             return added;
                         }));
    result.next_id = std::max(next_id, above_every_id(result.elements));

    for (const Element& item : mine.elements) {
        auto it = renamed.find(item.id);
        const std::uint64_t id = it == renamed.end() ? item.id : it->second;
        auto found = std::ranges::find(result.elements, id, &Element::id);
        report.mine_at.push_back(found == result.elements.end()
                                     ? std::nullopt
                                     : std::optional(static_cast<std::size_t>(found - result.elements.begin())));
    }
    return carried;
}

}  // namespace ovrane::model
