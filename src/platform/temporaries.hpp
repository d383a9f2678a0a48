// Temporary files that carry the id and start time of the process writing
// them. A process that is killed or crashes cannot remove its own work in
// progress; named this way, what it left is told apart from what a running
// process is still writing, and the next writer into that folder removes it.
// The ".ovrane-" marker in the name is one no user writes, so a user's file
// that merely looks numbered ("notes.2024-01.tmp") is never taken for ours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace ovrane::platform {

// The process that named a temporary file: its id, and when it started in
// clock ticks after boot (0 where that can't be read), so that a later
// process given the same id is not taken for it.
struct TemporaryOwner {
    pid_t pid = 0;
    std::uint64_t started = 0;
    bool operator==(const TemporaryOwner&) const = default;
};

// A name for this process's copy in progress of `file`, beside it: the file's
// name + ".ovrane-" + process id + "-" + its start time + "-" + a number no
// other call of this process got + ".tmp"
// (pitch.strovel.ovrane-4711-90210-0.tmp).
std::filesystem::path replacing_temporary(const std::filesystem::path& file);

// A name for an output staged beside `target`: the target's stem + the same
// ".ovrane-PID-START-N" + ".part" + the target's extension
// (clip.ovrane-4711-90210-0.part.mp4), so tools that go by the extension
// still know the format.
std::filesystem::path staged_temporary(const std::filesystem::path& target);

// The process a file name of one of the two shapes above carries; nothing
// for any other name.
std::optional<TemporaryOwner> temporary_owner(std::string_view file_name);

// Whether a process with this id exists (one of another user counts).
bool process_exists(pid_t pid);

// When the process started, in clock ticks after boot (the 22nd field of its
// stat line); nothing when there is no such process, it has ended and waits
// to be reaped, or the system keeps no such line.
std::optional<std::uint64_t> process_start_ticks(pid_t pid);

// Whether the process that named a temporary file still runs: a process of
// that id that started when it did.
bool temporary_owner_running(const TemporaryOwner& owner);

// Removes from `folder` (the current folder when empty) the regular files
// whose names have one of the two shapes above and whose process no longer
// runs. Nothing else is touched: not other files, not links, not the
// temporaries of a running process. Failures are ignored: this is tidying.
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace ovrane::platform
