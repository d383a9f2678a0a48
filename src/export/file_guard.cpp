#include "export/file_guard.hpp"

#include <array>
#include <cerrno>
#include <limits>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "export/output_file.hpp"
#include "model/media_paths.hpp"
#include "model/project_file.hpp"
#include "model/repeated_ids.hpp"
#include "platform/fd.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"
#include "platform/user_file.hpp"
#include "scene/decode_picture.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::exporting {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMegabyte = std::uintmax_t(1) << 20;

// The file opened for reading when it may be read as `use`; the reason
// otherwise (without the path).
std::expected<platform::Fd, std::string> open_to_read(const fs::path& path, FileUse use) {
    auto file = platform::open_user_file(path, static_cast<std::size_t>(max_file_bytes(use)));
    if (file) return std::move(*file);
    switch (file.error().kind) {
    case platform::UserFileRefusal::Kind::NotAFile: return std::unexpected(platform::not_a_file_words(file.error().mode));
    case platform::UserFileRefusal::Kind::TooLarge: return std::unexpected(too_large_reason(use));
    case platform::UserFileRefusal::Kind::System:
        if (file.error().error == ELOOP) return std::unexpected(std::string(kLinkLoopWords));
        break;
    }
    return std::unexpected(std::move(file.error().text));
}

std::string cant_read(const fs::path& path, const std::string& reason) {
    return fmt::format("Can't read {}: {}", path.string(), reason);
}

}  // namespace

std::uintmax_t max_file_bytes(FileUse use) {
    switch (use) {
    case FileUse::Project: return model::kMaxProjectFileBytes;
    case FileUse::Picture: return scene::kMaxPictureFileBytes;
    case FileUse::VectorPicture: return thorvg::kMaxVectorFileBytes;
    case FileUse::Music: return 1024 * kMegabyte;
    case FileUse::HandPhoto: return 64 * kMegabyte;
    case FileUse::NarrationClip: return 1024 * kMegabyte;
    // Text for one argument: a whole project's worth is plenty.
    case FileUse::ToolArgument: return model::kMaxProjectFileBytes;
    }
    return 64 * kMegabyte;
}

model::MediaLimits media_limits() {
    return model::MediaLimits{
        .picture = max_file_bytes(FileUse::Picture),
        .vector_picture = max_file_bytes(FileUse::VectorPicture),
        .narration = max_file_bytes(FileUse::NarrationClip),
        .music = max_file_bytes(FileUse::Music),
        .hand_photo = max_file_bytes(FileUse::HandPhoto),
    };
}

std::string_view file_use_words(FileUse use) {
    switch (use) {
    case FileUse::Project: return "project";
    case FileUse::Picture: return "picture";
    case FileUse::VectorPicture: return "vector picture";
    case FileUse::Music: return "music file";
    case FileUse::HandPhoto: return "hand photo";
    case FileUse::NarrationClip: return "narration clip";
    case FileUse::ToolArgument: return "tool argument";
    }
    return "file";
}

std::string too_large_reason(FileUse use) {
    return fmt::format("it is larger than a {} may be ({} MB)", file_use_words(use), max_file_bytes(use) / kMegabyte);
}

std::string too_large_to_draw(std::size_t items, const std::optional<fs::path>& file) {
    std::error_code ec;
    const std::uintmax_t bytes = file ? fs::file_size(*file, ec) : 0;
    if (!file || ec) return fmt::format("This project is too large to draw: it holds {} items.", items);
    return fmt::format("This project is too large to draw: it holds {} items in {:.1f} MB.", items,
                       static_cast<double>(bytes) / (1024.0 * 1024.0));
}

std::optional<std::string> not_a_file_at(const fs::path& path) {
    struct stat info {};
    // Links that lead back to themselves name no file, yet the name is taken.
    if (::stat(path.c_str(), &info) != 0) return link_loop_at(path);
    if (S_ISREG(info.st_mode)) return std::nullopt;
    return platform::not_a_file_words(info.st_mode);
}

std::optional<std::string> not_a_file_to_read(const fs::path& path) {
    if (auto reason = not_a_file_at(path)) return cant_read(path, *reason);
    return std::nullopt;
}

std::expected<platform::Fd, std::string> open_guarded_file(const fs::path& path, FileUse use) {
    return open_to_read(path, use);
}

std::optional<std::string> unreadable_reason(const fs::path& path, FileUse use) {
    if (auto opened = open_to_read(path, use); !opened) return std::move(opened.error());
    return std::nullopt;
}

std::expected<std::string, std::string> read_guarded_file(const fs::path& path, FileUse use) {
    auto opened = open_to_read(path, use);
    if (!opened) return std::unexpected(cant_read(path, opened.error()));
    // A file still growing is held to the limit too.
    auto bytes = platform::read_to_end_within(opened->get(), static_cast<std::size_t>(max_file_bytes(use)));
    if (!bytes) return std::unexpected(cant_read(path, bytes.error()));
    if (!*bytes) return std::unexpected(cant_read(path, too_large_reason(use)));
    return std::move(**bytes);
}

std::expected<model::ProjectRead, std::string> read_project_file(const fs::path& path) {
    auto text = read_guarded_file(path, FileUse::Project);
    if (!text) return std::unexpected(text.error());
    return project_from_file_text(path, *text);
}

std::expected<model::ProjectRead, std::string> project_from_file_text(const fs::path& path, std::string_view text,
                                                                     const model::Project* known) {
    auto stored = model::read_stored_project_text(text);
    if (!stored) return std::unexpected("Not an Ovrane project: " + stored.error().display());
    model::ProjectRead read{.project = std::move(*stored)};
    // Media paths first, so that a repeated item compares with its known self.
    model::resolve_media_paths(read.project, path.string());
    model::NewIds ids = known ? model::new_ids_beside({&read.project, known}) : model::new_ids_beside({&read.project});
    read.renumbered = model::make_ids_unique(read.project, known, ids);
    return read;
}

std::optional<std::string> output_refused(const fs::path& output, const model::Project& project,
                                          const std::optional<fs::path>& project_file) {
    // A folder is judged by the format (a folder of frames takes one).
    struct stat info {};
    if (::stat(output.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        if (auto refused = platform::output_not_a_file(output)) return refused;
    return output_overwrites_input(output, project, project_file);
}

namespace {

std::string_view format_words(OutputFormat format) {
    switch (format) {
    case OutputFormat::Png: return "a PNG picture";
    case OutputFormat::Mp4: return "an MP4 video";
    case OutputFormat::Gif: return "a GIF";
    case OutputFormat::PngFrames: return "a folder of frames";
    }
    return "a file of that kind";
}

// Whether the file's first bytes are those of the format: only a regular
// file's, of any size (nothing past the head is read).
bool starts_as(const fs::path& path, OutputFormat format) {
    auto file = platform::open_user_file(path, std::numeric_limits<std::size_t>::max());
    if (!file) return false;
    std::array<char, 12> head{};
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(file->get(), head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    const std::string_view bytes(head.data(), got);
    switch (format) {
    case OutputFormat::Png: return bytes.starts_with("\x89PNG\r\n\x1a\n");
    case OutputFormat::Mp4: return bytes.size() >= 8 && bytes.substr(4, 4) == "ftyp";
    case OutputFormat::Gif: return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
    case OutputFormat::PngFrames: return false;
    }
    return false;
}

// The first file named like a frame ("frame_00001.png") in the folder that
// isn't a PNG picture, which a frame export would replace.
std::optional<fs::path> other_file_among_frames(const fs::path& folder) {
    std::error_code listing_error;
    for (fs::directory_iterator it(folder, listing_error), end; !listing_error && it != end;
         it.increment(listing_error)) {
        if (!is_frame_file_name(it->path().filename().string())) continue;
        std::error_code kind_error;
        if (it->is_directory(kind_error)) continue;  // never replaced: the export fails on it
        if (!starts_as(it->path(), OutputFormat::Png)) return it->path();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> output_replace_refused(const fs::path& output, OutputFormat format, bool replace_other) {
    struct stat info {};
    if (::stat(output.c_str(), &info) != 0) {
        // A link that leads back to itself names no file; writing "through"
        // it would put a file in the link's place, which saves refuse too.
        if (errno == ELOOP) return fmt::format("Can't write {}: {}", output.string(), kLinkLoopWords);
        return std::nullopt;  // a new file, or a failure the writer will name
    }
    if (format == OutputFormat::PngFrames) {
        if (!S_ISDIR(info.st_mode))
            return fmt::format("Can't write frames into {}: it isn't a folder; choose another name for the frames.",
                               output.string());
        if (!replace_other)
            if (auto other = other_file_among_frames(output))
                return fmt::format(
                    "{} already exists and isn't a PNG picture; writing the frames would replace it. Choose another "
                    "folder, or ask to replace it (overwrite: true).",
                    other->string());
        // Replacing frames never reaches the other files beside them.
        return frame_folder_refused(output);
    }
    if (S_ISDIR(info.st_mode))
        return fmt::format("Can't write {}: it is a folder; choose a file name for the output.", output.string());
    // Devices and pipes are judged by output_refused.
    if (!S_ISREG(info.st_mode) || replace_other || starts_as(output, format)) return std::nullopt;
    return fmt::format(
        "{} already exists and isn't {}; writing would replace it. Choose another name, or ask to replace it "
        "(overwrite: true).",
        output.string(), format_words(format));
}

std::optional<std::string> project_save_refused(const fs::path& path, const model::Project& project,
                                                bool replace_other) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (auto loop = link_loop_at(path)) return fmt::format("Can't save the project to {}: {}.", path.string(), *loop);
        return std::nullopt;  // a new file, or a failure the save will name
    }
    if (!S_ISREG(info.st_mode))
        return fmt::format("Can't save the project to {}: {}.", path.string(), platform::not_a_file_words(info.st_mode));
    // The project's own pictures and sounds are never replaced by its text.
    if (auto clash = output_overwrites_input(path, project, std::nullopt)) return clash;
    if (replace_other) return std::nullopt;
    auto text = read_guarded_file(path, FileUse::Project);
    if (text && model::parse_project_json(*text)) return std::nullopt;
    return fmt::format(
        "{} already exists and isn't an Ovrane project; saving would replace it. Choose another name, or ask to "
        "replace it (overwrite: true).",
        path.string());
}

}  // namespace ovrane::exporting
