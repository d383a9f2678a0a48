#include "platform/temporaries.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/fd.hpp"

namespace ovrane::platform {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned long long> next_number{0};

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id of a "NAME.PID-N" ending, NAME not empty.
std::optional<pid_t> owner_of_numbered(std::string_view text) {
    const std::size_t dash = text.rfind('-');
    if (dash == std::string_view::npos || !all_digits(text.substr(dash + 1))) return std::nullopt;
    const std::size_t dot = text.rfind('.', dash);
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view digits = text.substr(dot + 1, dash - dot - 1);
    // Ten digits hold every process id; more would overflow.
    if (!all_digits(digits) || digits.size() > 10) return std::nullopt;
    const long long pid = std::stoll(std::string(digits));
    if (pid <= 0 || pid > INT_MAX) return std::nullopt;
    return static_cast<pid_t>(pid);
}

}  // namespace

fs::path replacing_temporary(const fs::path& file) {
    fs::path temporary = file;
    temporary += fmt::format(".{}-{}.tmp", ::getpid(), next_number.fetch_add(1));
    return temporary;
}

fs::path staged_temporary(const fs::path& target) {
    fs::path temporary = target;
    temporary.replace_extension(
        fmt::format("{}-{}.part{}", ::getpid(), next_number.fetch_add(1), target.extension().string()));
    return temporary;
}

std::optional<pid_t> temporary_owner(std::string_view name) {
    constexpr std::string_view kReplacing = ".tmp";
    if (name.ends_with(kReplacing)) return owner_of_numbered(name.substr(0, name.size() - kReplacing.size()));
    // ".part" ends the name or is followed by the target's extension, which
    // holds no dot of its own.
    constexpr std::string_view kStaged = ".part";
    std::size_t part = name.rfind(kStaged);
    if (part == std::string_view::npos) return std::nullopt;
    const std::string_view after = name.substr(part + kStaged.size());
    if (!after.empty() && (after.size() < 2 || after.front() != '.' || after.find('.', 1) != std::string_view::npos))
        return std::nullopt;
    return owner_of_numbered(name.substr(0, part));
}

bool process_exists(pid_t pid) {
    if (pid <= 0) return false;
    // A process of another user answers EPERM: it is there all the same.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

void remove_stale_temporaries(const fs::path& folder) {
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    Fd dir_fd(::open(listed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) return;
    // fdopendir takes the descriptor over; a second one stays ours for the
    // removals.
    Fd listing_fd(::fcntl(dir_fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!listing_fd) return;
    DIR* dir = ::fdopendir(listing_fd.get());
    if (!dir) return;
    (void)listing_fd.release();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const std::optional<pid_t> owner = temporary_owner(name);
        if (!owner || process_exists(*owner)) continue;
        struct stat info {};
        if (::fstatat(dir_fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        (void)::unlinkat(dir_fd.get(), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace ovrane::platform
