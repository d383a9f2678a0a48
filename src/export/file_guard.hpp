#pragma once
// What the program agrees to read and write when a path comes from outside
// (a command-line argument, an agent's tool call): one set of rules for every
// front end, so that a path can never crash the program, make it wait
// forever or destroy a file it was not asked to replace.
//
// Reading: only a regular file, opened without blocking (a pipe without a
// writer would wait for one), and no larger than its kind allows, checked
// before any memory is taken for it (/dev/zero never ends).
// Writing: never over the project file or a file the project uses, never
// into a device or a pipe; a project only over a file that is a project,
// unless replacing another file was asked for.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/project.hpp"
#include "model/project_file.hpp"
#include "model/unreadable_media.hpp"
#include "platform/fd.hpp"

namespace ovrane::exporting {

// What a file is read as; each kind has its own size limit.
enum class FileUse : std::uint8_t { Project, Picture, VectorPicture, Music, HandPhoto, NarrationClip, ToolArgument };

// The most bytes a file of that kind may have: far above any real one, far
// below what would hurt to read.
std::uintmax_t max_file_bytes(FileUse use);

// The size limits above for each kind of file a project uses, for telling
// which of them will be left out.
model::MediaLimits media_limits();

// The kind's words in messages: "project", "picture", "music file"...
std::string_view file_use_words(FileUse use);

// "it is larger than a picture may be (256 MB)": the reason a file or a
// stream beyond max_file_bytes(use) is refused.
std::string too_large_reason(FileUse use);

// What a door says when a project found no memory to be drawn (or
// described) in: "This project is too large to draw: it holds N items in M
// MB.", M the size of its file; without a file whose size can be read, the
// sentence ends after the items.
std::string too_large_to_draw(std::size_t items, const std::optional<std::filesystem::path>& file);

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
std::expected<platform::Fd, std::string> open_guarded_file(const std::filesystem::path& path, FileUse use);

// The whole file, under the same rules.
std::expected<std::string, std::string> read_guarded_file(const std::filesystem::path& path, FileUse use);

// A project file: read under the rules, parsed (items that repeated an id
// given new ones), its media paths taken from its folder. "Can't read PATH:
// REASON" or "Not an Ovrane project: " + the reader's message.
std::expected<model::ProjectRead, std::string> read_project_file(const std::filesystem::path& path);
// The same for the text of the project file at `path`, read already. With
// `known` (what the reader last had of that file), an item whose id the file
// repeats keeps the id it had there, wherever another program moved it.
std::expected<model::ProjectRead, std::string> project_from_file_text(const std::filesystem::path& path,
                                                                     std::string_view text,
                                                                     const model::Project* known = nullptr);

// Why `output` must not be written, or nothing: something other than a
// regular file or a folder (a pipe nobody reads would hold the export
// forever, a device would take it nowhere), the project file itself or a file
// the project uses (output_overwrites_input). Every door refuses the same.
std::optional<std::string> output_refused(const std::filesystem::path& output, const model::Project& project,
                                          const std::optional<std::filesystem::path>& project_file);

// What an output is written as.
enum class OutputFormat : std::uint8_t { Png, Mp4, Gif, PngFrames };

// Why writing `format` at `output` would put the work where it can't go or
// replace what it shouldn't, or nothing: a folder where a file goes, a file
// where a folder of frames goes, an existing file that isn't a file of that
// format (told by its first bytes, not its name) unless `replace_other` says
// the caller asked to replace it. Nothing is read beyond a file's first
// bytes, so this answers at once for any file.
std::optional<std::string> output_replace_refused(const std::filesystem::path& output, OutputFormat format,
                                                  bool replace_other);

// Why the project must not be saved to `path`, or nothing: a folder, a device
// or a pipe; a file the project uses; an existing file that is not an Ovrane
// project, unless `replace_other` says the caller asked to replace it. A
// missing file or an earlier project at the path may be saved over.
std::optional<std::string> project_save_refused(const std::filesystem::path& path, const model::Project& project,
                                                bool replace_other);

}  // namespace ovrane::exporting
