/*
 * Stages an export's output under a temporary name and renames it over the target at the end, with
 * checks that keep an export from overwriting its own inputs or mixing with other files. A single
 * file goes through StagedFile: create or plan works out the real destination and the temporary,
 * the writer fills path(), and commit renames it. If commit isn't reached, the destructor removes
 * the temporary, unless the path was released to be adopted elsewhere. PNG frames follow the same
 * pattern with a folder: prepare_frame_folder makes a staging folder inside the target folder, and
 * commit_frame_folder moves the frames up out of it.
 */
#include "export/output_file.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "foundation/io_error.hpp"
#include "platform/fd.hpp"
#include "platform/guarded_file.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"
#include "platform/stop_request.hpp"
#include "platform/temporaries.hpp"

namespace ovrane::exporting {

namespace fs = std::filesystem;

namespace {

// Follows symbolic links, so the result describes the file a link leads to. Any failure gives
// nothing, whether the path is missing or just can't be reached.
std::optional<struct stat> stat_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

// An inode number is unique only within one filesystem, so the device must match too.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Every file a project reads while it is exported.
std::vector<fs::path> media_in_use(const model::Project& project) {
    std::vector<fs::path> files;
    for (const model::Element& e : project.elements) {
        if (const auto* image = std::get_if<model::ImageKind>(&e.kind)) files.emplace_back(image->path);
        if (const auto* vector = std::get_if<model::VectorKind>(&e.kind)) files.emplace_back(vector->path);
        if (e.narration && e.narration->audio) files.emplace_back(*e.narration->audio);
    }
    if (project.music) files.emplace_back(*project.music);
    if (project.hand_photo) files.emplace_back(project.hand_photo->path);
    // Drops elements whose path isn't set, so the caller only compares real names.
    std::erase_if(files, [](const fs::path& p) { return p.empty(); });
    return files;
}

}  // namespace

fs::path temporary_beside(const fs::path& target) { return platform::staged_temporary(target); }

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::expected<void, std::string> rename_into_place(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    // Saved first, because removing the file can overwrite errno.
    const int error = errno;
    remove_quietly(from);
    return std::unexpected(platform::os_error_text(error));
}

namespace {

struct Destination {
    fs::path path;  // the file a finished output is renamed over
    // True for an existing target that is neither a regular file nor a folder; path is then also
    // where the writer writes.
    bool in_place = false;
};

Destination destination_of(const fs::path& target) {
    const std::optional<struct stat> info = stat_of(target);
    if (info && !S_ISREG(info->st_mode) && !S_ISDIR(info->st_mode)) return {target, true};
    std::error_code ec;
    // rename replaces a link itself, not the file behind it, so the link is resolved first. With
    // out.gif linking to /data/real.gif, the destination becomes /data/real.gif and the temporary
    // is made in /data.
    if (info && fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec) return {resolved, false};
    }
    return {target, false};
}

}  // namespace

std::expected<StagedFile, std::string> StagedFile::create(const fs::path& target) {
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected("Couldn't create the folder: " + foundation::io_error_text(ec));
    }
    // Caught here because a file can't be renamed over a folder, which would otherwise show only
    // at commit, after all the work.
    if (const auto info = stat_of(target); info && S_ISDIR(info->st_mode))
        return std::unexpected("Couldn't create the file: " + platform::os_error_text(EISDIR));
    if (auto loop = platform::link_loop_at(target)) return std::unexpected("Couldn't create the file: " + *loop);
    // A pipe would hold the writer, a device take the output nowhere.
    if (auto refused = platform::output_not_a_file(target)) return std::unexpected(std::move(*refused));
    StagedFile staged = plan(target);
    auto fd = platform::open_output(staged.temporary_, {.exclusive = true, .follow_links = false});
    if (!fd) {
        staged.temporary_.clear();  // nothing of ours to remove
        return std::unexpected("Couldn't create the file: " + fd.error());
    }
    return staged;
}

StagedFile StagedFile::plan(const fs::path& target) {
    Destination destination = destination_of(target);
    // Temporary and destination are the same path here; the in_place flag is what keeps the
    // destructor from deleting the target.
    if (destination.in_place) return StagedFile(destination.path, destination.path, true);
    // What exports and saves killed half-way left in this folder goes before
    // this output adds its own.
    platform::remove_stale_temporaries(destination.path.parent_path());
    // Must come before the return, which moves destination.path away.
    fs::path temporary = temporary_beside(destination.path);
    return StagedFile(std::move(destination.path), std::move(temporary), false);
}

StagedFile StagedFile::adopt(const fs::path& target, fs::path temporary) {
    Destination destination = destination_of(target);
    // A path released from an in-place plan equals the destination. Comparing the two recognises
    // it even if the target's kind can no longer be read, so it isn't removed as a temporary.
    const bool in_place = destination.in_place || temporary == destination.path;
    return StagedFile(std::move(destination.path), std::move(temporary), in_place);
}

// Emptying the source's temporary_ leaves exactly one owner, so the moved-from object's destructor
// removes nothing.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::exchange(other.temporary_, {})),
      in_place_(other.in_place_),
      stopped_(other.stopped_) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // The file this object still owns goes before its path is overwritten, since nothing else
        // would remember it. The self-assignment check keeps this from deleting a file that is
        // still wanted.
        if (!temporary_.empty() && !in_place_) remove_quietly(temporary_);
        destination_ = std::move(other.destination_);
        temporary_ = std::exchange(other.temporary_, {});
        in_place_ = other.in_place_;
        stopped_ = other.stopped_;
    }
    return *this;
}

StagedFile::~StagedFile() {
    if (!temporary_.empty() && !in_place_) remove_quietly(temporary_);
}

std::expected<void, std::string> StagedFile::commit() {
    if (in_place_) {
        temporary_.clear();
        return {};
    }
    // Reached when the temporary was already committed, handed over or never created.
    if (temporary_.empty()) return std::unexpected(platform::os_error_text(ENOENT));
    if (!platform::begin_last_step()) {
        remove_quietly(temporary_);
        temporary_.clear();
        stopped_ = true;
        return std::unexpected(std::string(platform::kStoppedText));
    }
    auto moved = rename_into_place(temporary_, destination_);
    // Cleared on failure too, as rename_into_place has then removed the file itself.
    temporary_.clear();
    return moved;
}

bool is_frame_file_name(const std::string& name) {
    constexpr std::string_view kPrefix = "frame_";
    constexpr std::string_view kSuffix = ".png";
    // The shortest match has 6 + 5 + 4 = 15 characters, such as frame_00012.png; frame_1234.png
    // has 14 and fails. The length check also keeps the prefix and suffix from overlapping.
    if (name.size() < kPrefix.size() + 5 + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return false;
    for (std::size_t i = kPrefix.size(); i < name.size() - kSuffix.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::optional<std::string> frame_folder_refused(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    std::vector<std::string> others;
    std::error_code listing_error;
    for (fs::directory_iterator it(folder, listing_error), end; !listing_error && it != end;
         it.increment(listing_error)) {
        const std::string name = it->path().filename().string();
        std::error_code kind_error;
        // A folder named like a frame counts as someone else's, because commit_frame_folder
        // doesn't remove folders.
        if (is_frame_file_name(name) && !it->is_directory(kind_error)) continue;
        // Work in progress of ours (a staging folder, a part file) is no one's file.
        if (platform::temporary_owner(name)) continue;
        others.push_back(name);
    }
    // A folder that can't be listed is left to the writer, which says why.
    if (others.empty()) return std::nullopt;
    constexpr std::size_t kNamed = 3;
    // Directory order is unspecified, so sorting keeps the message stable. Four files a, b, c and
    // d are named as "a, b, c, …".
    std::ranges::sort(others);
    std::string named;
    for (std::size_t i = 0; i < std::min(others.size(), kNamed); ++i) named += (i == 0 ? "" : ", ") + others[i];
    if (others.size() > kNamed) named += ", \u2026";
    return fmt::format("Can't write frames into {}: it holds other files ({}); choose a new or empty folder.",
                       folder.string(), named);
}

std::expected<fs::path, std::string> prepare_frame_folder(const fs::path& folder) {
    if (auto refused = frame_folder_refused(folder)) return std::unexpected(std::move(*refused));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected("Couldn't create the folder: " + foundation::io_error_text(ec));
    // What exports killed half-way left here goes before this one stages
    // its own frames.
    platform::remove_stale_temporaries(folder);
    // Frames go to a folder of their own until the export is complete, so a
    // failed or cancelled export leaves the folder as it was.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path staging = platform::staged_temporary(folder / "frames");
        // mkdir fails on a name that exists, so success means the folder is newly ours. Only that
        // clash is retried, with a fresh name; other errors end the attempt at once.
        if (::mkdir(staging.c_str(), 0777) == 0) return staging;
        if (errno != EEXIST) return std::unexpected("Couldn't create the folder: " + platform::os_error_text(errno));
    }
    return std::unexpected("Couldn't create the folder: " + platform::os_error_text(EEXIST));
}

std::expected<void, std::string> commit_frame_folder(const fs::path& staging, const fs::path& folder) {
    std::error_code listing_error;
    for (fs::directory_iterator it(folder, listing_error), end; !listing_error && it != end;
         it.increment(listing_error)) {
        std::error_code kind_error;
        // Without this, an export of 50 frames over an earlier one of 80 would leave 30 old frames
        // behind.
        if (is_frame_file_name(it->path().filename().string()) && !it->is_directory(kind_error))
            remove_quietly(it->path());
    }
    // The names are collected before any rename, because changing a folder while it is being
    // listed can make entries be missed.
    std::vector<fs::path> frames;
    for (fs::directory_iterator it(staging, listing_error), end; !listing_error && it != end;
         it.increment(listing_error))
        frames.push_back(it->path());
    if (listing_error) return std::unexpected(foundation::io_error_text(listing_error));
    std::sort(frames.begin(), frames.end());
    for (const fs::path& frame : frames)
        if (::rename(frame.c_str(), (folder / frame.filename()).c_str()) != 0)
            return std::unexpected(platform::os_error_text(errno));
    std::error_code ignored;
    // Removes the staging folder only if it is empty, as it is once every entry has moved. A
    // failure doesn't matter here, since the frames are already in place.
    fs::remove(staging, ignored);
    return {};
}

std::optional<std::string> output_overwrites_input(const fs::path& output, const model::Project& project,
                                                   const std::optional<fs::path>& project_file) {
    const std::optional<struct stat> out = stat_of(output);
    if (!out) return std::nullopt;  // nothing there yet, so nothing of ours
    if (project_file)
        if (auto project_info = stat_of(*project_file); project_info && same_file(*out, *project_info))
            return fmt::format("{} is the project file itself; choose another name for the output.", output.string());
    // For a folder, the frames inside it are at risk as well as the path itself, so media is also
    // checked by its parent folder.
    const bool frame_folder = S_ISDIR(out->st_mode);
    for (const fs::path& media : media_in_use(project)) {
        const std::optional<struct stat> info = stat_of(media);
        if (!info) continue;
        bool clash = same_file(*out, *info);
        // A frame folder overwrites the frame files inside it.
        if (!clash && frame_folder && is_frame_file_name(media.filename().string()))
            if (auto folder = stat_of(media.has_parent_path() ? media.parent_path() : fs::path(".")))
                clash = same_file(*out, *folder);
        if (clash)
            return fmt::format("{} is a file the project uses ({}); choose another name for the output.",
                               output.string(), media.string());
    }
    return std::nullopt;
}

}  // namespace ovrane::exporting
