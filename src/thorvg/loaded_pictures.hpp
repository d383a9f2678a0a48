#pragma once
// Loading and drawing vector pictures with an engine library in the calling
// process: what the helper process does for the program (draw_helper.hpp),
// and what the program does itself without the helper. A loaded picture is
// kept for its next frames, a few of them in the whole process.
//
// Not locked: the caller holds the engine's lock, or is the helper, which has
// one thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "thorvg/engine.hpp"
#include "thorvg/references.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::thorvg {

// A vector picture's bytes, read once and handed to the engine, which never
// opens a file itself: the one open refuses a pipe or a device at once (an
// engine opening by name would wait on a pipe for ever) and a file swapped
// in after a check is never the one read. What the picture refers to is
// in the bytes already (references.hpp).
struct VectorFile {
    std::string bytes{};
    std::string kind{};  // "svg" or "lot", from the extension; empty: the engine tells
    std::vector<NamedFileVersion> named{};  // the files it looked for, and what it found
    std::vector<std::string> font_families{};  // what its text is drawn in
};

// True when every named file is as it was when the picture embedded it.
bool named_files_unchanged(const std::vector<NamedFileVersion>& files);

// The document's facts; nothing when the engine can't load it.
std::optional<VectorPictureInfo> probe_loaded(const ThorvgLibrary& library, const VectorFile& file);

// One frame of the document, loaded for this frame only.
std::optional<std::vector<std::uint8_t>> render_loaded(const ThorvgLibrary& library, const VectorFile& file,
                                                       std::uint32_t width, std::uint32_t height, float frame);

// One frame of the version of `path` kept loaded; nothing kept: nothing.
std::optional<std::vector<std::uint8_t>> render_kept_picture(const ThorvgLibrary& library,
                                                             const std::filesystem::path& path,
                                                             const FileVersion& version, std::uint32_t width,
                                                             std::uint32_t height, float frame);

// True when that version of `path` is kept loaded.
bool has_kept_picture(const std::filesystem::path& path, const FileVersion& version);

// Loads the document, draws its frame and keeps it as that version of
// `path`, in place of any other version of it.
std::optional<std::vector<std::uint8_t>> render_and_keep(const ThorvgLibrary& library,
                                                         const std::filesystem::path& path,
                                                         const FileVersion& version, const VectorFile& file,
                                                         std::uint32_t width, std::uint32_t height, float frame);

}  // namespace ovrane::thorvg
