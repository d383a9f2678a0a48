#pragma once
// The crash-recovery record an editor keeps of its unsaved work: the
// project's file (none while untitled), when the record was written, the
// program version that wrote it, the whole project, the process that wrote
// it and the version of the file the work was made to (records of older
// versions have neither). Written compact; read in object form (keys in any
// order) or array form.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model/json_reader.hpp"
#include "model/project.hpp"

namespace ovrane::model {

// The editor process that wrote a record: its id, and when it started in
// clock ticks after boot (0 when unknown). The start time tells the writer
// from a later process that was given the same id.
struct AutosaveWriter {
    std::uint32_t pid = 0;
    std::uint64_t started = 0;
    bool operator==(const AutosaveWriter&) const = default;
};

struct Autosave {
    std::optional<std::string> original{};
    std::uint64_t saved_at = 0;  // unix seconds
    std::string version{};
    Project project{};
    std::optional<AutosaveWriter> writer{};
    // The project as the file held it when the unsaved work began (none when
    // not known): recovered work is carried over from it onto the file.
    std::optional<Project> base{};
};

// A whole autosave file: one record, then only white space.
std::expected<Autosave, ReadError> parse_autosave_json(std::string_view text);

// {"original":…,"saved_at":…,"version":…,"project":{…},"writer":{"pid":…,"started":…},"base":{…}}
// without white space.
std::string write_autosave_compact(const Autosave& record);

}  // namespace ovrane::model
