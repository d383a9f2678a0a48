#pragma once
// Checks on fixtures of stored records, walked through the records' own
// descriptions: which fields a fixture leaves at the value a missing key or a
// new record gives, and which fields it gives the same written value (a key
// bound to the wrong member goes unseen between those).
#include <map>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace ovrane::test_support {

template <class R>
std::string field_text(const model::Field<R>& field, const R& record) {
    model::JsonWriter w;
    field.write(w, record);
    return std::move(w.out);
}

// Keys of the fields of `record` that hold what a new record or a missing key holds.
template <class R>
std::vector<std::string> keys_left_at_default(const R& record) {
    const R fresh{};
    R absent{};
    for (const auto& f : model::Record<R>::fields)
        if (f.preset) f.preset(absent);
    std::vector<std::string> keys;
    for (const auto& f : model::Record<R>::fields) {
        const std::string text = field_text(f, record);
        if (text == field_text(f, fresh) || text == field_text(f, absent)) keys.emplace_back(f.rule.key);
    }
    return keys;
}

// "a = b" for fields of `record` written alike, booleans aside (they have two values only).
template <class R>
std::vector<std::string> keys_written_alike(const R& record) {
    std::map<std::string, std::string> first_key_of_text;
    std::vector<std::string> alike;
    for (const auto& f : model::Record<R>::fields) {
        const std::string text = field_text(f, record);
        if (text == "true" || text == "false") continue;
        auto [it, fresh] = first_key_of_text.emplace(text, f.rule.key);
        if (!fresh) alike.push_back(it->second + " = " + std::string(f.rule.key));
    }
    return alike;
}

}  // namespace ovrane::test_support
