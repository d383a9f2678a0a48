#pragma once
// Reading the form fields of a snippet or video template, and the small text
// tidying that lets a field's words sit inside a spoken sentence.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/card_templates.hpp"

namespace ovrane::snippets {

using FieldMap = std::map<std::string, std::string>;

// What a builder reads its fields from; both parts are borrowed from the
// caller and must outlive the record.
struct FieldValues {
    const FieldMap& map;                        // the texts the caller collected
    std::span<const model::CardField> fields;   // the form's fields, for their examples
};

// The caller's text for `key`, trimmed (possibly empty); else the field's
// example when the form has such a field; else empty.
std::string get_field_text(const FieldValues& values, std::string_view key);

// The field's text split at line feeds (a carriage return before a line feed
// goes with it), each line trimmed, blank lines dropped.
std::vector<std::string> get_field_lines(const FieldValues& values, std::string_view key);

// The text with every full stop at its end removed; nothing else changes.
std::string_view without_trailing_full_stops(std::string_view text);

// The text ready for the middle of a sentence: trimmed, trailing full stops
// removed, and its first character lower-cased when the second one is a
// lower-case letter (so "AI does it" keeps its capitals).
std::string tidy_spoken_line(std::string_view text);

// "First" .. "Fifth" for lines 1 to 5, "Next" for every later line.
std::string_view ordinal_word(std::size_t number);

}  // namespace ovrane::snippets
