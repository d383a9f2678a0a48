#include "platform/fs.hpp"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"
#include "platform/temporaries.hpp"
#include "platform/user_file.hpp"

namespace ovrane::platform {

namespace {

// Writes the bytes into the open temporary file, closes it and renames it
// over the target; on failure the temporary file is removed.
std::expected<void, std::string> fill_and_rename(Fd file, const std::filesystem::path& temporary,
                                                 const std::filesystem::path& target, std::string_view bytes,
                                                 bool sync = false) {
    auto fail = [&](std::string error) -> std::expected<void, std::string> {
        file.reset();
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    };
    if (auto written = write_all(file.get(), bytes); !written) return fail(written.error());
    if (sync && ::fsync(file.get()) != 0) return fail(os_error_text(errno));
    // close reports late write errors (e.g. a full disk on a network folder).
    if (::close(file.release()) != 0) return fail(os_error_text(errno));
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(os_error_text(errno));
    return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                   const std::filesystem::path& temporary) {
    auto file = open_output(temporary, {.follow_links = false});
    if (!file) return std::unexpected(std::move(file.error()));
    return fill_and_rename(std::move(*file), temporary, target, bytes);
}

// Each write has a temporary of its own, created afresh, so two writers of
// one file never share one; what writers killed half-way left in the folder
// goes first (remove_stale_temporaries).
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
    remove_stale_temporaries(target.parent_path());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary = replacing_temporary(target);
        Fd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_error_text(errno));
        }
        return fill_and_rename(std::move(file), temporary, target, bytes);
    }
    return std::unexpected(os_error_text(EEXIST));
}

std::filesystem::path follow_symlinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current;
        std::filesystem::path next = std::filesystem::read_symlink(current, ec);
        if (ec) return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

namespace {

// What a replacing save keeps of the file it replaces.
struct KeptBits {
    std::optional<mode_t> mode;
    std::optional<std::pair<uid_t, gid_t>> owner;
};

std::expected<void, std::string> give_kept_bits(int fd, const KeptBits& kept) {
    // The replaced file's owner where this process may give it (an
    // administrator saving someone's file); otherwise the saver's.
    if (kept.owner) (void)::fchown(fd, kept.owner->first, kept.owner->second);
    // open() applied the umask; the replaced file's own bits win.
    if (kept.mode && ::fchmod(fd, *kept.mode) != 0) return std::unexpected(os_error_text(errno));
    return {};
}

void sync_folder(const std::filesystem::path& folder) {
    if (Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) (void)::fsync(dir.get());
}

// Gives the open unnamed file the name `name`; errno tells why not.
bool link_unnamed(int fd, const std::filesystem::path& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
#ifdef AT_EMPTY_PATH
    // Without /proc; this form needs a privilege most processes lack.
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
#endif
    return false;
}

// The answer of a way of replacing a file, or nothing when the file system
// does not offer that way, so the next way is tried.
using ReplaceAttempt = std::optional<std::expected<void, std::string>>;

// Writes the whole file with no name, so that a save killed while writing
// leaves nothing, then links it in under a temporary name of this process
// and renames that over the file (a save killed between the two leaves a
// name the next save in the folder recognises and removes).
ReplaceAttempt replace_through_unnamed_file(const std::filesystem::path& written, const std::filesystem::path& folder,
                                            std::string_view bytes, const KeptBits& kept) {
#ifdef O_TMPFILE
    Fd file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kept.mode.value_or(0666)));
    if (!file) return std::nullopt;
    if (auto given = give_kept_bits(file.get(), kept); !given) return given;
    if (auto filled = write_all(file.get(), bytes); !filled) return filled;
    if (::fsync(file.get()) != 0) return std::unexpected(os_error_text(errno));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path name = replacing_temporary(written);
        if (!link_unnamed(file.get(), name)) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        auto fail = [&](int error) -> ReplaceAttempt {
            ::unlink(name.c_str());
            return std::unexpected(os_error_text(error));
        };
        // close reports late write errors (e.g. a full disk on a network folder).
        if (::close(file.release()) != 0) return fail(errno);
        if (::rename(name.c_str(), written.c_str()) != 0) return fail(errno);
        return std::expected<void, std::string>{};
    }
    return std::unexpected(os_error_text(EEXIST));
#else
    (void)written, (void)folder, (void)bytes, (void)kept;
    return std::nullopt;
#endif
}

// The same through a named temporary file of this process, created
// exclusively so that several writers never share one.
std::expected<void, std::string> replace_through_named_file(const std::filesystem::path& written,
                                                            std::string_view bytes, const KeptBits& kept) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path name = replacing_temporary(written);
        Fd file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kept.mode.value_or(0666)));
        if (!file) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (auto given = give_kept_bits(file.get(), kept); !given) {
            file.reset();
            ::unlink(name.c_str());
            return given;
        }
        return fill_and_rename(std::move(file), name, written, bytes, true);
    }
    return std::unexpected(os_error_text(EEXIST));
}

}  // namespace

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path written = follow_symlinks(target);
    // The rename only needs the folder to be writable; the file itself must be too.
    KeptBits kept;
    struct stat info {};
    if (::stat(written.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
        // Renaming over a device or a pipe would put a file in its place.
        if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("it isn't a regular file"));
        if (::faccessat(AT_FDCWD, written.c_str(), W_OK, AT_EACCESS) != 0) return std::unexpected(os_error_text(errno));
        kept.mode = info.st_mode & 07777;
        kept.owner = std::pair(info.st_uid, info.st_gid);
    } else if (errno != ENOENT) {
        return std::unexpected(os_error_text(errno));
    }
    const std::filesystem::path folder = written.has_parent_path() ? written.parent_path() : ".";
    // What saves killed half-way left here goes before this one writes.
    remove_stale_temporaries(folder);
    ReplaceAttempt replaced = replace_through_unnamed_file(written, folder, bytes, kept);
    if (!replaced) replaced = replace_through_named_file(written, bytes, kept);
    if (!*replaced) return *replaced;
    // The rename itself reaches the disk with the folder's entry.
    sync_folder(folder);
    return {};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::unexpected(os_error_text(errno));
    std::string bytes;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        auto n = read_some(file.get(), chunk);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return bytes;
        bytes.append(chunk, *n);
    }
}

std::expected<void, std::string> lock_exclusively(int fd) {
    int r;
    do {
        r = ::flock(fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return std::unexpected(os_error_text(errno));
    return {};
}

std::expected<Fd, std::string> lock_file(const std::filesystem::path& path) {
    // A pipe in the lock's place would hold the open; it is refused instead.
    auto fd = open_output(path, {.truncate = false, .read_too = true, .mode = 0644});
    if (!fd) return std::unexpected(std::move(fd.error()));
    if (auto locked = lock_exclusively(fd->get()); !locked) return std::unexpected(locked.error());
    return std::move(*fd);
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    auto bytes = read_user_file(path, max_bytes);
    if (!bytes) return std::unexpected(std::move(bytes.error().text));
    return std::move(*bytes);
}

std::expected<std::chrono::system_clock::time_point, std::string> file_mtime(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
    auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

bool disk_full_at(const std::filesystem::path& path) {
    // Less than this is no room for a frame of video or a second of sound.
    constexpr std::uintmax_t kRoomToGoOn = 1u << 20;
    std::filesystem::path place = path.empty() ? std::filesystem::path(".") : path;
    for (int depth = 0; depth < 256; ++depth) {
        struct statvfs disk {};
        if (::statvfs(place.c_str(), &disk) == 0)
            return static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize < kRoomToGoOn;
        if (errno != ENOENT && errno != ENOTDIR) return false;
        std::filesystem::path parent = place.has_parent_path() ? place.parent_path() : std::filesystem::path(".");
        if (parent == place) return false;
        place = std::move(parent);
    }
    return false;
}

}  // namespace ovrane::platform
