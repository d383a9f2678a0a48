#include "platform/temporaries.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

constexpr std::size_t kPlaceDigits = 12;

bool is_place(std::string_view text) {
    return text.size() == kPlaceDigits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The owner of a "NAME.ovrane-PLACE-PID-START-N" ending, or of an earlier
// version's "NAME.ovrane-PID-START-N", NAME not empty.
std::optional<TemporaryOwner> owner_of_marked(std::string_view text) {
    const std::size_t marker = text.rfind(kMarker);
    if (marker == std::string_view::npos || marker == 0) return std::nullopt;
    std::string_view rest = text.substr(marker + kMarker.size());
    std::string_view fields[4];
    std::size_t count = 0;
    for (;;) {
        const std::size_t dash = rest.find('-');
        if (count == 4) return std::nullopt;
        fields[count++] = rest.substr(0, dash);
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    if (count < 3) return std::nullopt;
    TemporaryOwner owner;
    std::size_t first_number = 0;
    if (count == 4) {
        if (!is_place(fields[0])) return std::nullopt;
        owner.place = std::string(fields[0]);
        first_number = 1;
    }
    const auto pid = whole_number(fields[first_number]);
    const auto started = whole_number(fields[first_number + 1]);
    const auto number = whole_number(fields[first_number + 2]);
    if (!pid || !started || !number || *pid == 0 || *pid > INT_MAX) return std::nullopt;
    owner.pid = static_cast<pid_t>(*pid);
    owner.started = *started;
    return owner;
}

std::optional<std::string> first_line_of(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) return std::nullopt;
    return line;
}

// 64-bit FNV-1a: a fingerprint, not a secret.
std::uint64_t fingerprint(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// What this process can tell about where it runs.
struct Here {
    pid_t pid = 0;
    std::string place;
    // Whether the /proc this process sees is that of its own PID namespace
    // (`unshare --pid` without a /proc of its own shows the parent's): only
    // then do /proc/PID paths name the processes our ids name.
    bool proc_is_ours = false;
};

Here find_here() {
    Here here;
    here.pid = ::getpid();
    char link[64] = {};
    const ssize_t length = ::readlink("/proc/self", link, sizeof link - 1);
    here.proc_is_ours =
        length > 0 && std::string_view(link, static_cast<std::size_t>(length)) == std::to_string(here.pid);
    std::optional<std::string> machine = first_line_of("/proc/sys/kernel/random/boot_id");
    if (!machine) {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') machine = std::string("host ") + host;
    }
    struct stat namespace_info {};
    const bool namespace_known = ::stat("/proc/self/ns/pid", &namespace_info) == 0;
    std::uint64_t value = 0;
    if (machine && namespace_known) {
        value = fingerprint(fmt::format("{}\n{}:{}", *machine, namespace_info.st_dev, namespace_info.st_ino));
    } else {
        // Unknown: a value no other process's names carry.
        std::random_device random;
        value = (std::uint64_t(random()) << 32) ^ random() ^ (std::uint64_t(here.pid) << 16);
    }
    here.place = fmt::format("{:012x}", value & 0xFFFF'FFFF'FFFFull);
    return here;
}

// Read once per process: a process keeps its machine, boot and PID namespace
// for life. A forked child reads afresh (its parent may have made it in a new
// PID namespace). Never freed: detached threads may name temporaries while
// the process ends, and a superseded record is only a parent's, left behind
// in a forked child.
const Here& here() {
    static std::atomic<const Here*> known{nullptr};
    const Here* current = known.load(std::memory_order_acquire);
    if (current != nullptr && current->pid == ::getpid()) return *current;
    const Here* fresh = new Here(find_here());
    if (known.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) return *fresh;
    // Another thread of this process read it first.
    delete fresh;
    return *current;
}

// This process as the owner of the temporaries it names. Read on every call:
// a forked child names its own.
std::string own_marker() {
    const pid_t pid = ::getpid();
    const std::uint64_t started = here().proc_is_ours ? process_start_ticks(pid).value_or(0) : 0;
    return fmt::format("{}{}-{}-{}-{}", kMarker, here().place, pid, started, next_number.fetch_add(1));
}

}  // namespace

const std::string& temporary_place() { return here().place; }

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
    // A /proc of another PID namespace would tell of another process.
    if (!here().proc_is_ours) return process_exists(owner.pid);
    if (const auto started = process_start_ticks(owner.pid)) return owner.started == 0 || *started == owner.started;
    // Where the start time can't be read (no /proc, another user's process
    // hidden, one ended but not yet reaped), a process of that id keeps its
    // files.
    return process_exists(owner.pid);
}

bool temporary_abandoned(const TemporaryOwner& owner) {
    return owner.place == here().place && !temporary_owner_running(owner);
}

namespace {

// A folder staged beside its target ends so (the target, a folder, has no
// extension): other folders named like ours are nothing we make.
constexpr std::string_view kStagingFolderEnd = ".part";

// How deep a staging folder left behind is emptied: ours hold files only,
// and a tree deeper than this is nothing we made.
constexpr int kMaxStagingDepth = 8;

// The names in the folder open at `fd` (not "." and ".."), all read before
// anything is removed: removing entries while reading the folder could make
// the listing skip some. Empty when it can't be listed.
std::vector<std::string> names_in_folder(int fd) {
    // fdopendir takes a descriptor over; `fd` stays the caller's for the
    // removals.
    Fd listing_fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!listing_fd) return {};
    DIR* dir = ::fdopendir(listing_fd.get());
    if (!dir) return {};
    (void)listing_fd.release();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes the folder `name` in `parent` with everything in it, without
// following a link anywhere: a link inside is removed as a link, and the
// folder is opened only if it is still a folder. Failures are ignored.
void remove_tree_at(int parent, const char* name, int depth) {
    Fd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return;
    for (const std::string& entry : names_in_folder(folder.get())) {
        struct stat info {};
        if (::fstatat(folder.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (depth < kMaxStagingDepth) remove_tree_at(folder.get(), entry.c_str(), depth + 1);
        } else {
            (void)::unlinkat(folder.get(), entry.c_str(), 0);
        }
    }
    (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void remove_stale_temporaries(const fs::path& folder) {
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    Fd dir_fd(::open(listed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) return;
    for (const std::string& name : names_in_folder(dir_fd.get())) {
        const std::optional<TemporaryOwner> owner = temporary_owner(name);
        if (!owner || !temporary_abandoned(*owner)) continue;
        struct stat info {};
        if (::fstatat(dir_fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode))
            (void)::unlinkat(dir_fd.get(), name.c_str(), 0);
        else if (S_ISDIR(info.st_mode) && name.ends_with(kStagingFolderEnd))
            remove_tree_at(dir_fd.get(), name.c_str(), 0);
    }
}

}  // namespace ovrane::platform
