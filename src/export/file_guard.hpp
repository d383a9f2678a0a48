#pragma once
// What the program agrees to write when a path comes from outside (a
// command-line argument, an agent's tool call): one set of rules for every
// front end, so that a path can never make it wait forever or destroy a file
// it was not asked to replace (what it agrees to read is in
// platform/guarded_file.hpp). Never over the project file or a file the
// project uses, never into a device or a pipe; a project only over a file
// that is a project, unless replacing another file was asked for.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/project.hpp"

namespace ovrane::exporting {

// What a door says when a project found no memory to be drawn (or
// described) in: "This project is too large to draw: it holds N items in M
// MB.", M the size of its file; without a file whose size can be read, the
// sentence ends after the items.
std::string too_large_to_draw(std::size_t items, const std::optional<std::filesystem::path>& file);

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
