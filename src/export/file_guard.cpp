#include "export/file_guard.hpp"

#include <array>
#include <cerrno>
#include <limits>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "export/output_file.hpp"
#include "model/project_file.hpp"
#include "platform/fd.hpp"
#include "platform/guarded_file.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"
#include "platform/user_file.hpp"

namespace ovrane::exporting {

namespace fs = std::filesystem;

std::string too_large_to_draw(std::size_t items, const std::optional<fs::path>& file) {
    std::error_code ec;
    const std::uintmax_t bytes = file ? fs::file_size(*file, ec) : 0;
    if (!file || ec) return fmt::format("This project is too large to draw: it holds {} items.", items);
    return fmt::format("This project is too large to draw: it holds {} items in {:.1f} MB.", items,
                       static_cast<double>(bytes) / (1024.0 * 1024.0));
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
        if (errno == ELOOP) return fmt::format("Can't write {}: {}", output.string(), platform::kLinkLoopWords);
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
        if (auto loop = platform::link_loop_at(path)) return fmt::format("Can't save the project to {}: {}.", path.string(), *loop);
        return std::nullopt;  // a new file, or a failure the save will name
    }
    if (!S_ISREG(info.st_mode))
        return fmt::format("Can't save the project to {}: {}.", path.string(), platform::not_a_file_words(info.st_mode));
    // The project's own pictures and sounds are never replaced by its text.
    if (auto clash = output_overwrites_input(path, project, std::nullopt)) return clash;
    if (replace_other) return std::nullopt;
    auto text = platform::read_guarded_file(path, platform::FileUse::Project);
    if (text && model::parse_project_json(*text)) return std::nullopt;
    return fmt::format(
        "{} already exists and isn't an Ovrane project; saving would replace it. Choose another name, or ask to "
        "replace it (overwrite: true).",
        path.string());
}

}  // namespace ovrane::exporting
