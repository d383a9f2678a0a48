#include "platform/output_open.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/os_error.hpp"

namespace ovrane::platform {

std::string not_a_file_words(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it isn't a regular file";
}

std::optional<std::string> output_not_a_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
    return fmt::format("Can't write {}: {}; choose a file name for the output.", path.string(),
                       not_a_file_words(info.st_mode));
}

std::expected<Fd, std::string> open_output(const std::filesystem::path& path, OutputOpen how) {
    // Without O_NONBLOCK a pipe without a reader holds the open; with it the
    // open of such a pipe fails at once (ENXIO) and one with a reader opens,
    // to be refused below like any other non-file.
    const int access = !how.write ? O_RDONLY : how.read_too ? O_RDWR : O_WRONLY;
    int flags = access | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (how.exclusive) flags |= O_EXCL;
    if (!how.follow_links) flags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, static_cast<mode_t>(how.mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        // EISDIR, ENXIO (a pipe or a device without a driver): said as what
        // is there rather than as the system's words for the open.
        if ((error == EISDIR || error == ENXIO || error == ENODEV) && ::stat(path.c_str(), &info) == 0 &&
            !S_ISREG(info.st_mode))
            return std::unexpected(not_a_file_words(info.st_mode));
        return std::unexpected(os_error_text(error));
    }
    Fd file(fd);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_file_words(info.st_mode));
    // A regular file is written with ordinary blocking writes.
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return std::unexpected(os_error_text(errno));
    if (how.truncate && how.write) {
        int r = 0;
        do {
            r = ::ftruncate(file.get(), 0);
        } while (r != 0 && errno == EINTR);
        if (r != 0) return std::unexpected(os_error_text(errno));
    }
    return file;
}

}  // namespace ovrane::platform
