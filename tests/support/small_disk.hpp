#pragma once
// A small disk of a test's own: a tmpfs mounted on a fresh folder, which the
// test fills to the last block or turns read-only, as a full or read-only
// disk a user would meet. Mounting needs the right to (root here, and in
// CI); without it the test skips, saying why.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ovrane::test_support {

class SmallDisk {
public:
    // Mounts `bytes` of tmpfs on `at` (created when missing); nothing, and
    // `why` says why, when it can't be mounted.
    static std::optional<SmallDisk> mount_on(const std::filesystem::path& at, std::size_t bytes, std::string& why) {
        std::error_code ec;
        std::filesystem::create_directories(at, ec);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("ovrane-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why = "can't mount a tmpfs on " + at.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        return SmallDisk(at);
    }

    SmallDisk(SmallDisk&& other) noexcept : at_(std::move(other.at_)), mounted_(std::exchange(other.mounted_, false)) {}
    SmallDisk& operator=(SmallDisk&&) = delete;
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }

    const std::filesystem::path& path() const { return at_; }
    std::filesystem::path filler() const { return at_ / ".filler"; }

    // Writes one file until the disk has no block left: true once a write
    // has failed for want of space.
    bool fill() const {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'x');
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return full;
    }

    // Gives the space back.
    void free_up() const {
        std::error_code ec;
        std::filesystem::remove(filler(), ec);
    }

    // Turns the whole disk read-only (or writable again).
    bool set_read_only(bool read_only) const {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (read_only ? MS_RDONLY : 0);
        return ::mount("ovrane-test", at_.c_str(), "tmpfs", flags, nullptr) == 0;
    }

private:
    explicit SmallDisk(std::filesystem::path at) : at_(std::move(at)), mounted_(true) {}
    std::filesystem::path at_;
    bool mounted_ = false;
};

}  // namespace ovrane::test_support
