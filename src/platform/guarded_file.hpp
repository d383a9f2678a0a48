#pragma once
// Reading a file whose path comes from outside (a command-line argument, an
// agent's tool call, a project's media): one set of rules for every door,
// so that a path can never crash the program or make it wait forever. Only
// a regular file, opened without blocking (a pipe without a writer would
// wait for one), and no larger than its kind allows, checked before any
// memory is taken for it (/dev/zero never ends).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd.hpp"

namespace ovrane::platform {

// What a file is read as; each kind has its own size limit.
enum class FileUse : std::uint8_t { Project, Picture, VectorPicture, Music, HandPhoto, NarrationClip, ToolArgument };

// The most bytes a file of that kind may have: far above any real one, far
// below what would hurt to read. The one home of these limits: the readers
// of each kind take theirs from here.
constexpr std::uintmax_t max_file_bytes(FileUse use) {
    constexpr std::uintmax_t kMegabyte = std::uintmax_t(1) << 20;
    switch (use) {
    case FileUse::Project: return 64 * kMegabyte;
    case FileUse::Picture: return 256 * kMegabyte;
    case FileUse::VectorPicture: return 64 * kMegabyte;
    case FileUse::Music: return 1024 * kMegabyte;
    case FileUse::HandPhoto: return 64 * kMegabyte;
    case FileUse::NarrationClip: return 1024 * kMegabyte;
    // Text for one argument: a whole project's worth is plenty.
    case FileUse::ToolArgument: return 64 * kMegabyte;
    }
    return 64 * kMegabyte;
}

// The kind's words in messages: "project", "picture", "music file"...
std::string_view file_use_words(FileUse use);

// "it is larger than a picture may be (256 MB)": the reason a file or a
// stream beyond max_file_bytes(use) is refused.
std::string too_large_reason(FileUse use);

// What a path is that names a link leading back to itself (or round a loop
// of links), in messages.
inline constexpr std::string_view kLinkLoopWords = "it is a link loop";

// kLinkLoopWords for a path that is a link loop, which names no file (to
// read, or to replace: writing "through" it would put a file in the link's
// place). Nothing for any other path.
std::optional<std::string> link_loop_at(const std::filesystem::path& path);

// What the path names instead of a file ("it is a folder", "it is a link loop",
// "it is a pipe, not a file"), or nothing when it is a regular file or nothing.
std::optional<std::string> not_a_file_at(const std::filesystem::path& path);

// "Can't read PATH: REASON" with not_a_file_at's reason, or nothing: what a
// door says of a file it was given to read that is no file at all.
std::optional<std::string> not_a_file_to_read(const std::filesystem::path& path);

// Why the file may not be read as `use` ("it is a pipe, not a file"), or
// nothing when it may: a regular file that opens for reading, within the size
// limit. Nothing is read and a pipe is never waited on.
std::optional<std::string> unreadable_reason(const std::filesystem::path& path, FileUse use);

// The file opened for reading under the same rules, for a reader that takes
// it from here (a decoder, a vector engine): the check and the read are one
// open, so a file swapped in between can't be read unchecked. The reason
// otherwise, without the path.
std::expected<Fd, std::string> open_guarded_file(const std::filesystem::path& path, FileUse use);

// The whole file, under the same rules: "Can't read PATH: REASON" otherwise.
std::expected<std::string, std::string> read_guarded_file(const std::filesystem::path& path, FileUse use);

}  // namespace ovrane::platform
