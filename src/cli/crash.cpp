/*
 * Writes crash reports along two separate paths that share a report layout and a pruning rule. A
 * panic goes through the hook made by crash_hook, which may allocate and uses strings, streams of
 * frames and the filesystem library. A fatal signal goes through fatal_signal_handler, which works
 * from static buffers and a folder path copied at installation. Two atomic flags link them: one
 * keeps the abort after a panic from being reported again, the other lets a single thread write
 * the signal report. install_crash_reports sets up both paths, the panic hook first.
 */
#include "cli/crash.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cli/help.hpp"
#include "foundation/data_dir.hpp"

namespace ovrane::cli {
namespace fs = std::filesystem;

namespace {

#if defined(__APPLE__)
constexpr const char* kSystemName = "macos";
#elif defined(__linux__)
constexpr const char* kSystemName = "linux";
#else
constexpr const char* kSystemName = "unknown";
#endif

#if defined(__x86_64__)
constexpr const char* kArchitecture = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArchitecture = "aarch64";
#else
constexpr const char* kArchitecture = "unknown";
#endif

// Limit for both backtrace paths; the frames beyond it are left out of the report.
constexpr int kMaxFrames = 128;

// Set once a panic has been reported, so that the abort which ends the panic
// does not write a second report from the signal handler.
std::atomic<bool> g_panic_reported{false};

std::uint64_t unix_seconds_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives 0 here, as the cast would otherwise wrap to a huge number.
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

// Loops because write may take part of the data. An interrupted call is retried, while any other
// error or a zero result gives up silently. It uses nothing but system calls, so the signal path
// can share it.
void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void write_file_quietly(const fs::path& path, const std::string& text) {
    // The file name holds whole seconds, so a second report within the same second replaces the
    // first.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    write_all(fd, text.data(), text.size());
    ::close(fd);
}

// "binary(mangled+0x1f) [0x...]" with the symbol demangled where it can be.
std::string readable_frame(const char* symbol) {
    std::string text(symbol);
    std::size_t open = text.find('(');
    // For "app(_Z3foov+0x1f) [0x40]" the parenthesis is at 3 and the plus at 11, so the text
    // between them is "_Z3foov" and the result reads "app(foo()+0x1f) [0x40]". A frame such as
    // "app(+0x1f)" has no name between the two and is returned as it came.
    std::size_t plus = text.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
    std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. A name that
    // is not a mangled C++ one gives a nonzero status and leaves the frame unchanged.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !demangled) return text;
    return text.substr(0, open + 1) + demangled.get() + text.substr(plus);
}

std::string thread_name() {
    char name[64] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "<unnamed>";
    return name;
}

// ---- Reports from the fatal-signal handler --------------------------------
// Everything below runs inside a signal handler: no allocation, no locks, no
// stdio; only system calls and fixed buffers prepared at installation.

char g_signal_logs_dir[PATH_MAX] = {};
std::atomic<bool> g_signal_report_running{false};

// Text builder for the signal handler. Each add keeps one byte for the closing NUL and drops what
// does not fit, so `data` can be handed to open as a C string at any time. Setting `size` to 0
// starts a new text.
struct FixedText {
    char data[PATH_MAX + 512] = {};
    std::size_t size = 0;

    void add(const char* text) {
        while (*text && size + 1 < sizeof data) data[size++] = *text++;
        data[size] = '\0';
    }
    void add_unsigned(std::uint64_t value) {
        char digits[24];
        int n = 0;
        // Digits come out lowest first and are copied back in reverse: 120 is stored as 0, 2, 1.
        // The do loop makes the value 0 give one digit, and 24 places are enough for the 20 digits
        // of the largest 64-bit value.
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (n > 0 && size + 1 < sizeof data) data[size++] = digits[--n];
        data[size] = '\0';
    }
    void add_hex(std::uintptr_t value) {
        add("0x");
        // Two hex digits per byte is the longest a value can get.
        char digits[2 * sizeof value];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value > 0);
        while (n > 0 && size + 1 < sizeof data) data[size++] = digits[--n];
        data[size] = '\0';
    }
};

const char* signal_title(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV: invalid memory reference";
        case SIGBUS: return "SIGBUS: bus error";
        case SIGILL: return "SIGILL: illegal instruction";
        case SIGFPE: return "SIGFPE: arithmetic exception";
        case SIGABRT: return "SIGABRT: aborted";
        default: return "unexpected signal";
    }
}

struct KeptReport {
    std::int64_t secs = 0;
    long nanos = 0;
    char name[256] = {};
};
// Filled by prune_signal_safe, newest first.
KeptReport g_kept[kCrashReportsKept];
// The kernel's directory records are read in place from this buffer, which is why it is aligned.
alignas(8) char g_listing[16384];

// Strict comparison: equal times give false, so the report listed earlier stays ahead, as with the
// stable sort in prune_crash_reports.
bool newer(const struct stat& info, const KeptReport& kept) {
    if (info.st_mtim.tv_sec != kept.secs) return info.st_mtim.tv_sec > kept.secs;
    return info.st_mtim.tv_nsec > kept.nanos;
}

// Calls `visit(name, info)` for every crash report of the open folder whose
// own metadata can be read, in listing order.
template <class Visit>
void each_signal_safe_crash_file(int dir, Visit&& visit) {
    // Both pruning passes use the same descriptor. Without the rewind the second would start at
    // the end of the folder and delete nothing.
    if (::lseek(dir, 0, SEEK_SET) != 0) return;
    for (;;) {
        ssize_t n = ::getdents64(dir, g_listing, sizeof g_listing);
        if (n <= 0) return;
        for (ssize_t offset = 0; offset < n;) {
            auto* entry = reinterpret_cast<struct dirent64*>(g_listing + offset);
            // Step to the next record before any `continue`, or a skipped entry would be read
            // again forever.
            offset += entry->d_reclen;
            if (std::strncmp(entry->d_name, "crash-", 6) != 0) continue;
            struct stat info {};
            // Entries skipped here reach neither pass, so they are not counted and not deleted.
            if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_mtim.tv_sec < 0) continue;
            visit(entry->d_name, info);
        }
    }
}

// The same pruning as prune_crash_reports, in two passes over the listing
// with fixed storage: find the ten newest, then delete the rest.
void prune_signal_safe(const char* folder) {
    int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    std::size_t kept = 0;
    each_signal_safe_crash_file(dir, [&](const char* name, const struct stat& info) {
        // Finds the insertion place in the sorted table. With times 50, 40, 30 kept, a report of
        // time 45 gets place 1; the shift below moves 40 and 30 down, giving 50, 45, 40, 30. In a
        // full table the last one drops out.
        std::size_t at = 0;
        while (at < kept && !newer(info, g_kept[at])) ++at;
        if (at >= kCrashReportsKept || std::strlen(name) >= sizeof g_kept[0].name) return;
        if (kept < kCrashReportsKept) ++kept;
        for (std::size_t i = kept - 1; i > at; --i) g_kept[i] = g_kept[i - 1];
        g_kept[at].secs = info.st_mtim.tv_sec;
        g_kept[at].nanos = info.st_mtim.tv_nsec;
        std::strcpy(g_kept[at].name, name);
    });
    each_signal_safe_crash_file(dir, [&](const char* name, const struct stat&) {
        for (std::size_t i = 0; i < kept; ++i)
            if (std::strcmp(g_kept[i].name, name) == 0) return;
        ::unlinkat(dir, name, 0);
    });
    ::close(dir);
}

void write_signal_report(int sig, siginfo_t* info) {
    // Empty when the folder's path did not fit at installation; there is then nowhere to write.
    if (g_signal_logs_dir[0] == '\0') return;
    ::mkdir(g_signal_logs_dir, 0777);
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t secs = now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec);

    // Static, as are the other buffers here, to keep kilobytes off the alternate stack. A static
    // keeps its old text, so the size is reset before use.
    static FixedText path;
    path.size = 0;
    path.add(g_signal_logs_dir);
    path.add("/crash-");
    path.add_unsigned(secs);
    path.add(".txt");
    int fd = ::open(path.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) {
        static FixedText head;
        head.size = 0;
        head.add(kProgramName.data());  // both are whole literals, so NUL-terminated
        head.add(" ");
        head.add(kVersion.data());
        head.add(" crash report\ntime: ");
        head.add_unsigned(secs);
        head.add("\nsystem: ");
        head.add(kSystemName);
        head.add(" ");
        head.add(kArchitecture);
        head.add("\n\nfatal signal ");
        head.add_unsigned(static_cast<std::uint64_t>(sig));
        head.add(" (");
        head.add(signal_title(sig));
        head.add(")");
        // For a signal sent by a process, the bytes of si_addr hold other data, so no address is
        // printed.
        if (info && info->si_code > 0 && sig != SIGABRT) {  // raised by the kernel, not sent
            head.add(" at address ");
            head.add_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
        }
        head.add("\n\nbacktrace:\n");
        // Written before the backtrace is taken, so the heading is already in the file if walking
        // a damaged stack fails.
        write_all(fd, head.data, head.size);

        static void* frames[kMaxFrames];
        int count = ::backtrace(frames, kMaxFrames);
        for (int i = 0; i < count; ++i) {
            static FixedText number;
            number.size = 0;
            number.add("  ");
            number.add_unsigned(static_cast<std::uint64_t>(i));
            number.add(": ");
            write_all(fd, number.data, number.size);
            ::backtrace_symbols_fd(frames + i, 1, fd);  // writes the frame and a line break
        }
        ::close(fd);
    }
    prune_signal_safe(g_signal_logs_dir);
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void fatal_signal_handler(int sig, siginfo_t* info, void*) {
    // The calls below may change errno, which the interrupted code could still be reading.
    int saved_errno = errno;
    // The abort that ends a reported panic needs no second report.
    bool wanted = !(sig == SIGABRT && g_panic_reported.load());
    if (wanted) {
        // The flag is not cleared again: the first thread to get here writes, and later ones take
        // the other branch.
        if (!g_signal_report_running.exchange(true)) {
            write_signal_report(sig, info);
        } else {
            // Another thread is writing its report: give it a moment to
            // finish before this signal ends the process.
            struct timespec pause {0, 10'000'000};
            // 300 pauses of 10 ms, about 3 seconds at most if none is cut short.
            for (int i = 0; i < 300; ++i) ::nanosleep(&pause, nullptr);
        }
    }
    // Let the signal do what it would have done without us: the default
    // action, taken as soon as this handler returns.
    struct sigaction fallback {};
    // The default action has to be in place before the raise. The signal is blocked while its
    // handler runs, so the raised one stays pending until the return and would otherwise enter
    // this handler again.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
    errno = saved_errno;
}

void install_fatal_signal_handlers() {
    std::string logs = (foundation::app_data_dir() / "logs").string();
    // The path is worked out now because building it allocates, which the handler must not do. One
    // that is too long leaves the buffer empty, and signal reports are then skipped.
    if (logs.size() + 1 <= sizeof g_signal_logs_dir) std::memcpy(g_signal_logs_dir, logs.c_str(), logs.size() + 1);

    // The first backtrace loads the unwinder; do it now, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    // An alternate stack, so a stack overflow can still be reported. Never
    // freed: the handler may run until the process ends.
    // Held in a static so the memory stays reachable for leak checkers.
    std::size_t size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
    static char* alternate_stack = new char[size];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = size;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = fatal_signal_handler;
    // SA_SIGINFO passes the fault address to the handler; SA_ONSTACK makes it run on the stack set
    // above.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

}  // namespace

bool is_crash_report_name(std::string_view name) { return name.starts_with("crash-"); }

std::optional<CrashFileEntry> crash_file_entry(const fs::directory_entry& entry) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) return std::nullopt;
    if (info.st_mtim.tv_sec < 0) return std::nullopt;
    return CrashFileEntry{info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec), entry.path()};
}

std::vector<CrashFileEntry> list_crash_files(fs::directory_iterator listing) {
    std::vector<CrashFileEntry> found;
    std::error_code ec;
    // The increment reports a failure through `ec` instead of throwing, and the entries found so
    // far are still returned.
    for (; listing != fs::directory_iterator(); listing.increment(ec)) {
        if (ec) break;
        if (!is_crash_report_name(listing->path().filename().native())) continue;
        if (auto entry = crash_file_entry(*listing)) found.push_back(std::move(*entry));
    }
    return found;
}

void prune_crash_reports(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator listing(folder, ec);
    // A folder that is missing or cannot be opened has nothing to prune.
    if (ec) return;
    std::vector<CrashFileEntry> reports = list_crash_files(std::move(listing));
    std::stable_sort(reports.begin(), reports.end(), [](const CrashFileEntry& a, const CrashFileEntry& b) {
        if (a.secs != b.secs) return a.secs > b.secs;
        return a.nanos > b.nanos;
    });
    // Sorted newest first, so with 13 reports those at 10, 11 and 12 are deleted.
    for (std::size_t i = kCrashReportsKept; i < reports.size(); ++i) ::unlink(reports[i].path.c_str());
}

std::string crash_report_text(std::uint64_t unix_secs, std::string_view description, std::string_view backtrace) {
    // write_signal_report builds the same heading by hand; a change of layout has to be made in
    // both places.
    return fmt::format("{} {} crash report\ntime: {}\nsystem: {} {}\n\n{}\n\nbacktrace:\n{}\n", kProgramName, kVersion,
                       unix_secs, kSystemName, kArchitecture, description, backtrace);
}

std::string capture_backtrace() {
    void* frames[kMaxFrames];
    int count = ::backtrace(frames, kMaxFrames);
    // The strings live in the same block as the pointer array, so one free releases all. The
    // result is null when memory runs out, and the frames are then printed as bare addresses.
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text.push_back('\n');
        text += fmt::format("  {}: {}", i,
                            symbols ? readable_frame(symbols.get()[i]) : fmt::format("{}", frames[i]));
    }
    return text;
}

void write_crash_report(const platform::PanicHook& previous, std::string_view message) {
    try {
        std::string backtrace = capture_backtrace();
        std::string description = fmt::format("thread '{}' panicked:\n{}", thread_name(), message);
        std::string text = crash_report_text(unix_seconds_now(), description, backtrace);
        fs::path logs = foundation::logs_dir();
        write_file_quietly(logs / fmt::format("crash-{}.txt", unix_seconds_now()), text);
        // Pruning after the write counts the new report among those kept.
        prune_crash_reports(logs);
    } catch (...) {
        // Out of memory or a broken file system: the panic goes on without
        // its report.
    }
    // Outside the try block, so the previous hook is called even when the report failed, and an
    // exception from it is not swallowed here.
    if (previous) previous(message);
}

platform::PanicHook crash_hook(platform::PanicHook previous) {
    return [previous = std::move(previous)](std::string_view message) {
        // Set before the report is written, because the previous hook runs inside the next call
        // and may itself end the process.
        g_panic_reported.store(true);
        write_crash_report(previous, message);
    };
}

void install_crash_reports() {
    // Takes the current hook out so that the new one can own it and pass the message on.
    platform::PanicHook previous = platform::set_panic_hook(nullptr);
    platform::set_panic_hook(crash_hook(std::move(previous)));
    platform::install_terminate_handler();
    install_fatal_signal_handlers();
}

}  // namespace ovrane::cli
