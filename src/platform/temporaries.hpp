// Temporary files that carry the process writing them and where it runs. A
// process that is killed or crashes cannot remove its own work in progress;
// named this way, what it left is told apart from what a running process is
// still writing, and the next writer into that folder removes it. A process
// id means something only on one machine, in one boot, in one PID namespace:
// a folder shared with another machine, or with a container, holds names
// whose ids say nothing here, so only temporaries made here are ever judged.
// The ".ovrane-" marker in the name is one no user writes, so a user's file
// that merely looks numbered ("notes.2024-01.tmp") is never taken for ours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace ovrane::platform {

// The process that named a temporary file: where it ran (see
// temporary_place; empty in the names of earlier versions, which don't say),
// its id there, and when it started in clock ticks after boot (0 where that
// can't be read), so that a later process given the same id is not taken
// for it.
struct TemporaryOwner {
    std::string place;
    pid_t pid = 0;
    std::uint64_t started = 0;
    bool operator==(const TemporaryOwner&) const = default;
};

// Where this process runs, as twelve lowercase hex digits drawn from the
// machine's boot id (its host name where the system has none) and its PID
// namespace: processes that share them share process ids. Where neither can
// be read, a value of this process's own, which no other process's names
// carry, so nobody else ever sweeps them.
const std::string& temporary_place();

// A name for this process's copy in progress of `file`, beside it: the file's
// name + ".ovrane-" + place + "-" + process id + "-" + its start time + "-" +
// a number no other call of this process got + ".tmp"
// (pitch.strovel.ovrane-3f09c2a1d47e-4711-90210-0.tmp).
std::filesystem::path replacing_temporary(const std::filesystem::path& file);

// A name for an output staged beside `target`: the target's stem + the same
// ".ovrane-PLACE-PID-START-N" + ".part" + the target's extension
// (clip.ovrane-3f09c2a1d47e-4711-90210-0.part.mp4), so tools that go by the
// extension still know the format.
std::filesystem::path staged_temporary(const std::filesystem::path& target);

// The process a file name of one of the two shapes above carries; nothing
// for any other name. The names of earlier versions, without the place
// (clip.ovrane-4711-90210-0.part.mp4), are known too, with an empty place.
std::optional<TemporaryOwner> temporary_owner(std::string_view file_name);

// Whether a process with this id exists (one of another user counts).
bool process_exists(pid_t pid);

// When the process started, in clock ticks after boot (the 22nd field of its
// stat line); nothing when there is no such process, it has ended and waits
// to be reaped, or the system keeps no such line.
std::optional<std::uint64_t> process_start_ticks(pid_t pid);

// Whether the process that named a temporary file here still runs: a process
// of that id that started when it did.
bool temporary_owner_running(const TemporaryOwner& owner);

// Whether a temporary file's owner is sure to be gone: it ran here (this
// place) and no longer runs. A name from another machine, boot or PID
// namespace, or one that doesn't say where it was made, is never abandoned:
// its process can't be looked for from here.
bool temporary_abandoned(const TemporaryOwner& owner);

// Removes from `folder` (the current folder when empty) the regular files
// whose names have one of the two shapes above, and the folders staged as
// staged_temporary names them (a frame export's "frames.ovrane-...part", with
// what is in them), whose owner is abandoned.
// Nothing else is touched: not other files, not links (a link inside a
// staging folder goes as a link, never what it leads to), not the
// temporaries of a running process or of one that ran elsewhere. Failures
// are ignored: this is tidying.
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace ovrane::platform
