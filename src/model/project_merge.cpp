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

std::string field_text(const Field<Project>& field, const Project& project) {
    JsonWriter writer;
    field.write(writer, project);
    return std::move(writer.out);
}

// The settings: every stored field but the items and the id counter, which
// are carried over on their own. The stored form is the one list of them, so
// a setting added later is carried over too.
void carry_settings(const Project& base, const Project& mine, Project& result) {
    for (const Field<Project>& field : Record<Project>::fields) {
        if (field.rule.key == "elements" || field.rule.key == "next_id") continue;
        std::string changed = field_text(field, mine);
        if (changed == field_text(field, base)) continue;
        // Written and read back by the same field: exact for every value a
        // project holds.
        (void)JsonReader::parse_whole<bool>(changed, [&](JsonReader& reader) {
            field.read(reader, result);
            return true;
        });
    }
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

}  // namespace

CarriedOver carry_change_over(const Project& base, const Project& mine, const Project& theirs) {
    CarriedOver carried;
    Project& result = carried.project;
    result = clone_project(theirs);
    carry_settings(base, mine, result);

    const Ids base_ids = ids_of(base.elements);
    const Ids mine_ids = ids_of(mine.elements);
    const Ids their_ids = ids_of(theirs.elements);
    // The items both sides still have.
    Ids kept;
    for (std::uint64_t id : base_ids)
        if (mine_ids.contains(id) && their_ids.contains(id)) kept.insert(id);

    // What mine added gets fresh ids: theirs may have used the same numbers.
    std::uint64_t next_id = std::max(theirs.next_id, base.next_id);
    std::map<std::uint64_t, std::uint64_t> renamed;
    auto ours_added = additions(mine.elements, base_ids, kept, [&](const Element& item) {
        Element added = clone_element(item);
        renamed[item.id] = next_id;
        added.id = next_id++;
        return added;
    });
    result.next_id = next_id;

    // A kept item has mine's content where mine changed it.
    auto content = [&](std::uint64_t id) {
        const Element* before = find_by_id(base.elements, id);
        const Element* ours = find_by_id(mine.elements, id);
        const bool changed = before && ours && !(*before == *ours);
        return clone_element(changed ? *ours : *find_by_id(theirs.elements, id));
    };

    const bool reordered = order_of(mine.elements, kept) != order_of(base.elements, kept);
    result.elements.clear();
    if (!reordered) {
        for (const Element& item : theirs.elements) {
            if (kept.contains(item.id)) result.elements.push_back(content(item.id));
            else if (!base_ids.contains(item.id)) result.elements.push_back(clone_element(item));
        }
        insert_after_anchors(result.elements, kept, std::move(ours_added));
    } else {
        for (const Element& item : mine.elements) {
            if (kept.contains(item.id)) result.elements.push_back(content(item.id));
            else if (!base_ids.contains(item.id)) result.elements.push_back(clone_element(item));
        }
        for (Element& item : result.elements)
            if (auto it = renamed.find(item.id); it != renamed.end()) item.id = it->second;
        insert_after_anchors(result.elements, kept,
                             additions(theirs.elements, base_ids, kept, [](const Element& item) {
                                 return clone_element(item);
                             }));
    }

    for (const Element& item : mine.elements) {
        auto it = renamed.find(item.id);
        const std::uint64_t id = it == renamed.end() ? item.id : it->second;
        auto found = std::ranges::find(result.elements, id, &Element::id);
        carried.mine_at.push_back(found == result.elements.end()
                                      ? std::nullopt
                                      : std::optional(static_cast<std::size_t>(found - result.elements.begin())));
    }
    return carried;
}

}  // namespace ovrane::model
