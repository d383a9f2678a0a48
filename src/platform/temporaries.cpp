#include "platform/temporaries.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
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

constexpr std::string_view kMarker = ".ovrane-";

std::atomic<unsigned long long> next_number{0};

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::uint64_t> whole_number(std::string_view digits) {
    if (!all_digits(digits)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The owner of a "NAME.ovrane-PID-START-N" ending, NAME not empty.
std::optional<TemporaryOwner> owner_of_marked(std::string_view text) {
    const std::size_t marker = text.rfind(kMarker);
    if (marker == std::string_view::npos || marker == 0) return std::nullopt;
    std::string_view numbers = text.substr(marker + kMarker.size());
    const std::size_t first_dash = numbers.find('-');
    const std::size_t last_dash = numbers.rfind('-');
    if (first_dash == std::string_view::npos || first_dash == last_dash) return std::nullopt;
    const auto pid = whole_number(numbers.substr(0, first_dash));
    const auto started = whole_number(numbers.substr(first_dash + 1, last_dash - first_dash - 1));
    const auto number = whole_number(numbers.substr(last_dash + 1));
    if (!pid || !started || !number || *pid == 0 || *pid > INT_MAX) return std::nullopt;
    return TemporaryOwner{static_cast<pid_t>(*pid), *started};
}

// This process as the owner of the temporaries it names. Read on every call:
// a forked child names its own.
std::string own_marker() {
    const pid_t pid = ::getpid();
    return fmt::format("{}{}-{}-{}", kMarker, pid, process_start_ticks(pid).value_or(0), next_number.fetch_add(1));
}

}  // namespace

fs::path replacing_temporary(const fs::path& file) {
    fs::path temporary = file;
    temporary += own_marker() + ".tmp";
    return temporary;
}

fs::path staged_temporary(const fs::path& target) {
    fs::path temporary = target.parent_path() / target.stem();
    temporary += own_marker() + ".part" + target.extension().string();
    return temporary;
}

std::optional<TemporaryOwner> temporary_owner(std::string_view name) {
    constexpr std::string_view kReplacing = ".tmp";
    if (name.ends_with(kReplacing)) return owner_of_marked(name.substr(0, name.size() - kReplacing.size()));
    // ".part" ends the name or is followed by the target's extension, which
    // holds no dot of its own.
    constexpr std::string_view kStaged = ".part";
    std::size_t part = name.rfind(kStaged);
    if (part == std::string_view::npos) return std::nullopt;
    const std::string_view after = name.substr(part + kStaged.size());
    if (!after.empty() && (after.size() < 2 || after.front() != '.' || after.find('.', 1) != std::string_view::npos))
        return std::nullopt;
    return owner_of_marked(name.substr(0, part));
}

bool process_exists(pid_t pid) {
    if (pid <= 0) return false;
    // A process of another user answers EPERM: it is there all the same.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

std::optional<std::uint64_t> process_start_ticks(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    // The name in parentheses may hold blanks and parentheses of its own.
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(line).substr(name_end + 1);
    std::string_view field;
    // Fields 3 (the state) to 22 (the start time).
    for (int i = 3; i <= 22; ++i) {
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        field = rest.substr(0, end);
        rest.remove_prefix(end);
        if (field.empty()) return std::nullopt;
        if (i == 3 && (field == "Z" || field == "X")) return std::nullopt;
    }
    return whole_number(field);
}

bool temporary_owner_running(const TemporaryOwner& owner) {
    if (const auto started = process_start_ticks(owner.pid)) return owner.started == 0 || *started == owner.started;
    // Where the start time can't be read (no /proc, another user's process
    // hidden, one ended but not yet reaped), a process of that id keeps its
    // files.
    return process_exists(owner.pid);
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
        const std::optional<TemporaryOwner> owner = temporary_owner(name);
        if (!owner || temporary_owner_running(*owner)) continue;
        struct stat info {};
        if (::fstatat(dir_fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        (void)::unlinkat(dir_fd.get(), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace ovrane::platform
