#pragma once
// A stand-in espeak-ng for tests that must catch a narration while its voice
// speaks: put first on PATH, it writes its process id to FOLDER/pid, then
// FOLDER/speaking, holds the voice until FOLDER/go appears (the wait has a
// deadline of its own), then runs the real espeak-ng found on PATH without
// this folder.
#include <filesystem>
#include <string>

#include "support/test_files.hpp"

namespace ovrane::test_support {

inline constexpr const char* kHeldVoice = R"sh(#!/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
echo $$ > "$here/pid"
: > "$here/speaking"
i=0
while [ ! -e "$here/go" ] && [ "$i" -lt 2400 ]; do
  i=$((i + 1))
  sleep 0.05
done
PATH=$(printf '%s' "$PATH" | tr ':' '\n' | grep -vx "$here" | paste -sd: -)
exec espeak-ng "$@"
)sh";

// Makes `folder` with the stand-in in it.
inline void install_held_voice(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    spit(folder / "espeak-ng", kHeldVoice);
    std::filesystem::permissions(folder / "espeak-ng", std::filesystem::perms::owner_all);
}

// PATH with `folder` first.
inline std::string path_with_first(const std::filesystem::path& folder) {
    const char* path = std::getenv("PATH");
    return folder.string() + ":" + (path ? path : "/usr/bin:/bin");
}

}  // namespace ovrane::test_support
