// Temporary files that carry the id of the process writing them. A process
// that is killed or crashes cannot remove its own work in progress; named
// this way, what it left is told apart from what a running process is still
// writing, and the next writer into that folder removes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace ovrane::platform {

// A name for this process's copy in progress of `file`, beside it: the file's
// name + "." + process id + "-" + a number no other call of this process got
// + ".tmp" (pitch.strovel.4711-0.tmp).
std::filesystem::path replacing_temporary(const std::filesystem::path& file);

// A name for an output staged beside `target`: the target's stem + "." +
// process id + "-" + a number no other call of this process got + ".part" +
// the target's extension (clip.4711-0.part.mp4), so tools that go by the
// extension still know the format.
std::filesystem::path staged_temporary(const std::filesystem::path& target);

// The process id a file name of one of the two shapes above carries; nothing
// for any other name.
std::optional<pid_t> temporary_owner(std::string_view file_name);

// Whether a process with this id exists (one of another user counts).
bool process_exists(pid_t pid);

// Removes from `folder` (the current folder when empty) the regular files
// whose names have one of the two shapes above and whose process no longer
// exists. Nothing else is touched: not other files, not links, not the
// temporaries of a running process. Failures are ignored: this is tidying.
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace ovrane::platform
