#include "model/item_ids.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

namespace ovrane::model {

namespace {

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// One above `id`, or the largest id when there is none above it.
std::uint64_t above(std::uint64_t id) { return id < kLargest ? id + 1 : kLargest; }

}  // namespace

std::uint64_t NewIds::take() {
    const std::uint64_t id = top ? std::max(next, above(*top)) : next;
    if (id < kLargest) {
        next = id + 1;
        return id;
    }
    // The top is reached: the lowest id from the counter on (and then from 1)
    // that nothing holds.
    if (held.empty()) {
        for (const std::vector<Element>* list : lists)
            for (const Element& item : *list) held.push_back(item.id);
        std::ranges::sort(held);
        held.erase(std::ranges::unique(held).begin(), held.end());
    }
    const auto free_from = [&](std::uint64_t from) -> std::optional<std::uint64_t> {
        for (auto at = std::ranges::lower_bound(held, from); from < kLargest; ++from, ++at)
            if (at == held.end() || *at != from) return from;
        return std::nullopt;
    };
    std::optional<std::uint64_t> free = next > 0 && next < kLargest ? free_from(next) : std::nullopt;
    if (!free) free = free_from(1);
    // Every id below the largest held at once does not fit in memory.
    next = above(free.value_or(kLargest - 1));
    return free.value_or(kLargest - 1);
}

std::uint64_t NewIds::counter() const { return top ? std::max(next, above(*top)) : next; }

NewIds new_ids_beside(std::initializer_list<const Project*> versions) {
    NewIds ids;
    ids.next = 0;
    for (const Project* version : versions) {
        ids.next = std::max(ids.next, version->next_id);
        ids.lists.push_back(&version->elements);
        for (const Element& item : version->elements) ids.top = std::max(ids.top.value_or(0), item.id);
    }
    return ids;
}

std::uint64_t new_item_id(Project& project) {
    NewIds ids = new_ids_beside({&project});
    const std::uint64_t id = ids.take();
    project.next_id = ids.next;
    return id;
}

std::vector<Renumbered> give_repeated_ids_new_ones(const std::vector<Project*>& versions, NewIds& ids) {
    std::vector<Renumbered> given;
    // The new id of the n-th item (from 1) with an id, by the id and n.
    std::map<std::pair<std::uint64_t, std::size_t>, std::uint64_t> new_ids;
    for (Project* version : versions) {
        std::unordered_map<std::uint64_t, std::size_t> seen;
        seen.reserve(version->elements.size());
        bool renumbered = false;
        for (Element& item : version->elements) {
            const std::size_t earlier = seen[item.id]++;
            if (earlier == 0) continue;
            auto [at, fresh] = new_ids.try_emplace({item.id, earlier}, 0);
            if (fresh) {
                at->second = ids.take();
                given.push_back({.was = item.id, .now = at->second});
            }
            item.id = at->second;
            renumbered = true;
        }
        if (renumbered) version->next_id = ids.next;
    }
    return given;
}

}  // namespace ovrane::model
