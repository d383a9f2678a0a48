#pragma once
// The crash-recovery record an editor keeps of its unsaved work: the
// project's file (none while untitled), when the record was written, the
// program version that wrote it, and the whole project. Written compact;
// read in object form (keys in any order) or array form.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model/json_reader.hpp"
#include "model/project.hpp"

namespace ovrane::model {

struct Autosave {
    std::optional<std::string> original{};
    std::uint64_t saved_at = 0;  // unix seconds
    std::string version{};
    Project project{};
};

// A whole autosave file: one record, then only white space.
std::expected<Autosave, ReadError> parse_autosave_json(std::string_view text);

// {"original":…,"saved_at":…,"version":…,"project":{…}} without white space.
std::string write_autosave_compact(const Autosave& record);

}  // namespace ovrane::model
