#include "model/repeated_ids.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "model/project_form.hpp"

namespace ovrane::model {

namespace {

constexpr auto& kFields = Record<Element>::fields;
constexpr std::size_t kFieldCount = kFields.size();

// An item's stored fields one by one, the id's left blank: two items are the
// same item when every text is the same.
using FieldTexts = std::array<std::string, kFieldCount>;

FieldTexts field_texts(const Element& item) {
    FieldTexts texts;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kFields[i].rule.key == "id") continue;
        JsonWriter w(false);
        kFields[i].write(w, item);
        texts[i] = std::move(w.out);
    }
    return texts;
}

std::size_t fields_alike(const FieldTexts& a, const FieldTexts& b) {
    std::size_t alike = 0;
    for (std::size_t i = 0; i < kFieldCount; ++i) alike += a[i] == b[i];
    return alike;
}

// A known item a repeated item may be: one holding the repeated id, or one
// whose id the version doesn't hold (it took a new id at an earlier read).
struct Candidate {
    std::uint64_t id = 0;
    FieldTexts texts{};
    bool taken = false;
};

// Comparing every unmatched repeat with every free known item costs their
// product; past this many comparisons the rest go by file order.
constexpr std::size_t kMostComparisons = 1 << 16;

// The known item each item with a repeated id is, by index into `version`;
// none where no known item is it.
std::unordered_map<std::size_t, std::uint64_t> match_to_known(const Project& version, const Project& known,
                                                              const std::unordered_map<std::uint64_t, std::size_t>& count) {
    std::vector<std::size_t> repeats;
    for (std::size_t i = 0; i < version.elements.size(); ++i)
        if (count.at(version.elements[i].id) > 1) repeats.push_back(i);

    std::vector<Candidate> candidates;
    for (const Element& item : known.elements) {
        const auto held = count.find(item.id);
        if (held == count.end() || held->second > 1) candidates.push_back({.id = item.id, .texts = field_texts(item)});
    }
    // Candidates by what they hold, for the items that are the same.
    std::unordered_map<std::string, std::vector<std::size_t>> by_content;
    const auto joined = [](const FieldTexts& texts) {
        std::string all;
        for (const std::string& text : texts) {
            all += std::to_string(text.size());
            all += ':';
            all += text;
        }
        return all;
    };
    for (std::size_t c = 0; c < candidates.size(); ++c) by_content[joined(candidates[c].texts)].push_back(c);

    // A known item holding a repeated id can only be an item stored with that id.
    const auto may_be = [&](const Candidate& candidate, const Element& item) {
        return !candidate.taken && (candidate.id == item.id || !count.contains(candidate.id));
    };
    std::unordered_map<std::size_t, std::uint64_t> matched;
    std::vector<std::pair<std::size_t, FieldTexts>> unmatched;
    for (std::size_t at : repeats) {
        const Element& item = version.elements[at];
        FieldTexts texts = field_texts(item);
        const auto same = by_content.find(joined(texts));
        std::optional<std::size_t> found;
        if (same != by_content.end()) {
            // The known item of that id first, so that an unmoved item keeps its own.
            for (std::size_t c : same->second)
                if (may_be(candidates[c], item) && (!found || candidates[c].id == item.id)) found = c;
        }
        if (found) {
            candidates[*found].taken = true;
            matched.emplace(at, candidates[*found].id);
        } else {
            unmatched.emplace_back(at, std::move(texts));
        }
    }
    // An item changed since: the free known item it differs from in the
    // fewest fields, where more than half of them are alike.
    std::size_t comparisons = 0;
    for (const auto& [at, texts] : unmatched) {
        std::optional<std::size_t> best;
        std::size_t best_alike = kFieldCount / 2;
        for (std::size_t c = 0; c < candidates.size() && comparisons < kMostComparisons; ++c) {
            if (!may_be(candidates[c], version.elements[at])) continue;
            ++comparisons;
            const std::size_t alike = fields_alike(texts, candidates[c].texts);
            if (alike > best_alike || (alike == best_alike && best && candidates[c].id == version.elements[at].id &&
                                       candidates[*best].id != version.elements[at].id)) {
                best = c;
                best_alike = alike;
            }
        }
        if (best) {
            candidates[*best].taken = true;
            matched.emplace(at, candidates[*best].id);
        }
    }
    return matched;
}

}  // namespace

std::vector<Renumbered> make_ids_unique(Project& version, const Project* known, NewIds& ids) {
    std::unordered_map<std::uint64_t, std::size_t> count;
    count.reserve(version.elements.size());
    bool repeats = false;
    for (const Element& item : version.elements) repeats |= ++count[item.id] > 1;
    if (!repeats) return {};
    if (!known) return give_repeated_ids_new_ones({&version}, ids);

    const std::unordered_map<std::size_t, std::uint64_t> matched = match_to_known(version, *known, count);
    // The repeated ids a match gave back to its own item, or that an
    // unmatched item went on keeping.
    std::unordered_set<std::uint64_t> kept;
    for (const auto& [at, id] : matched)
        if (id == version.elements[at].id) kept.insert(id);
    std::vector<Renumbered> given;
    for (std::size_t i = 0; i < version.elements.size(); ++i) {
        Element& item = version.elements[i];
        if (count.at(item.id) < 2) continue;
        const std::uint64_t was = item.id;
        const auto match = matched.find(i);
        if (match != matched.end()) item.id = match->second;
        else if (!kept.insert(was).second) item.id = ids.take();
        if (item.id != was) given.push_back({.was = was, .now = item.id});
    }
    version.next_id = std::max(version.next_id, ids.counter());
    return given;
}

}  // namespace ovrane::model
