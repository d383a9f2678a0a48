#include "thorvg/draw_helper.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/process.hpp"

namespace ovrane::thorvg {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t>& deadline_ms() {
    static std::atomic<std::int64_t> ms{kDrawHelperDeadline.count()};
    return ms;
}

// The one helper of the process and the library it was started with;
// touched only under the engine's lock.
struct HelperProcess {
    std::optional<platform::Child> child{};
    fs::path library{};
};

HelperProcess& helper_process() {
    static auto* process = new HelperProcess();
    return *process;
}

std::atomic<std::uint64_t>& helper_starts() {
    static std::atomic<std::uint64_t> starts{0};
    return starts;
}

bool is_program(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::string request_head(HelperOp op, std::uint64_t key, std::uint32_t width, std::uint32_t height, float frame,
                         const HelperDocument* document) {
    HelperRequestHead head{op, key, width, height, frame};
    head.has_document = document != nullptr;
    head.document_size = document ? document->bytes.size() : 0;
    return encode_helper_request(head, document ? document->kind : std::string_view());
}

// ---- reads and writes with a deadline, for our side ----

// How long past its deadline in processor time an answer may come on a busy
// machine, in wall-clock time: the deadline times this.
constexpr int kBusyMachineAllowance = 4;

// The deadline of one answer. It counts the processor time the helper
// spends, not the time that passes: on a machine busy with other work the
// helper gets a share of a processor, and a picture that loads in 5 s alone
// may take a minute of wall-clock time there without anything being wrong
// with it. A helper that waits on nothing or is stopped spends no processor
// time, so the wall-clock time is bounded too, at kBusyMachineAllowance
// times the deadline.
struct AnswerClock {
    std::chrono::nanoseconds deadline{};
    Clock::time_point started = Clock::now();
    std::optional<clockid_t> helper_clock{};
    std::chrono::nanoseconds helper_started{};

    static std::optional<std::chrono::nanoseconds> read(clockid_t clock) {
        timespec now{};
        if (::clock_gettime(clock, &now) != 0) return std::nullopt;
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    AnswerClock(std::chrono::milliseconds limit, pid_t helper) : deadline(limit) {
        clockid_t clock{};
        if (::clock_getcpuclockid(helper, &clock) != 0) return;
        if (const auto used = read(clock)) {
            helper_clock = clock;
            helper_started = *used;
        }
    }

    // How long, at most, until the answer is late; zero once it is.
    std::chrono::milliseconds left() const {
        const auto passed = Clock::now() - started;
        auto left = deadline * kBusyMachineAllowance - passed;
        if (helper_clock) {
            // A helper that has ended has no clock any more: its answer, or
            // its end, is in the pipe already.
            if (const auto used = read(*helper_clock)) left = std::min(left, deadline - (*used - helper_started));
        } else {
            left = std::min(left, deadline - passed);
        }
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(0));
    }
};

// How long one wait lasts before the helper's processor time is looked at
// again.
constexpr std::chrono::milliseconds kClockLook{100};

bool wait_ready(int fd, short events, const AnswerClock& clock) {
    for (;;) {
        const auto left = clock.left();
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, kClockLook).count()));
        // An end gone away shows as ready too: the read or write then says so.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

bool write_within(int fd, std::string_view bytes, const AnswerClock& clock) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_ready(fd, POLLOUT, clock)) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool read_within(int fd, char* into, std::size_t size, const AnswerClock& clock) {
    while (size > 0) {
        const ssize_t got = ::read(fd, into, size);
        if (got > 0) {
            into += got;
            size -= static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_ready(fd, POLLIN, clock)) return false;
            continue;
        }
        return false;
    }
    return true;
}

void end_helper() {
    HelperProcess& process = helper_process();
    if (process.child) {
        process.child->kill(SIGKILL);
        (void)process.child->wait();
    }
    process.child.reset();
    process.library.clear();
}

void prepare_pipe(int fd) {
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Frames are megabytes: a larger pipe takes them in fewer turns.
    (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

bool start_helper(const ThorvgLibrary& library) {
    const auto program = draw_helper_program();
    if (!program) return false;
    platform::Command command;
    command.program = program->string();
    command.args = {library.path.string()};
    command.std_in = platform::StdioPipe{};
    command.std_out = platform::StdioPipe{};
#ifdef __SANITIZE_ADDRESS__
    // A sanitizer's report of the helper shows beside ours.
    command.std_err = platform::StdioInherit{};
#else
    command.std_err = platform::StdioNull{};
#endif
    // A helper stuck in a drawing must not outlive us.
    command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
    auto child = platform::spawn(command);
    if (!child) return false;
    prepare_pipe(child->std_in.get());
    prepare_pipe(child->std_out.get());
    HelperProcess& process = helper_process();
    process.child = std::move(*child);
    process.library = library.path;
    helper_starts().fetch_add(1);
    return true;
}

HelperAnswer broke() {
    end_helper();
    return HelperAnswer{HelperStatus::Broke};
}

// Sends one request and reads its answer; `pixels` is the size a drawn
// frame must have (0 for a probe).
HelperAnswer exchange(const ThorvgLibrary& library, const std::string& head, std::string_view document,
                      std::size_t pixels) {
    HelperProcess& process = helper_process();
    if (process.child && process.library != library.path) end_helper();
    if (process.child && process.child->try_wait()) end_helper();
    if (!process.child && !start_helper(library)) return HelperAnswer{HelperStatus::Broke};
    const AnswerClock clock(std::chrono::milliseconds(deadline_ms().load()), process.child->id());
    const int to = process.child->std_in.get();
    const int from = process.child->std_out.get();
    if (!write_within(to, head, clock) || !write_within(to, document, clock)) return broke();

    char raw[kHelperAnswerHead];
    if (!read_within(from, raw, sizeof raw, clock)) return broke();
    const HelperAnswerHead told = decode_helper_answer(raw);
    if (!told.status) return broke();
    HelperAnswer answer{*told.status, told.facts};
    const auto size = told.pixel_bytes;
    const std::size_t expected = answer.status == HelperStatus::Done ? pixels : 0;
    if (size != expected) return broke();
    answer.pixels.resize(expected);
    if (expected > 0 && !read_within(from, reinterpret_cast<char*>(answer.pixels.data()), expected, clock))
        return broke();
    return answer;
}

}  // namespace

std::optional<fs::path> draw_helper_program() {
    static const std::optional<fs::path> found = []() -> std::optional<fs::path> {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (ec || !exe.has_parent_path()) return std::nullopt;
        const fs::path beside = exe.parent_path() / kDrawHelperName;
        if (is_program(beside)) return beside;
        const fs::path installed =
            (exe.parent_path() / OVRANE_VECTOR_FROM_PROGRAM / kDrawHelperName).lexically_normal();
        if (is_program(installed)) return installed;
        return std::nullopt;
    }();
    return found;
}

void end_draw_helper() {
    (void)engine_slot().with([](std::optional<ThorvgLibrary>&) { end_helper(); });
}

void set_draw_helper_deadline(std::chrono::milliseconds deadline) { deadline_ms().store(deadline.count()); }

std::uint64_t draw_helpers_started() { return helper_starts().load(); }

HelperAnswer helper_probe(const ThorvgLibrary& library, const HelperDocument& document) {
    return exchange(library, request_head(HelperOp::Probe, 0, 0, 0, 0.0f, &document), document.bytes, 0);
}

HelperAnswer helper_draw(const ThorvgLibrary& library, std::uint64_t key, const HelperDocument* document,
                         std::uint32_t width, std::uint32_t height, float frame) {
    const std::size_t pixels = static_cast<std::size_t>(width) * height * 4;
    return exchange(library, request_head(HelperOp::Draw, key, width, height, frame, document),
                    document ? document->bytes : std::string_view(), pixels);
}

}  // namespace ovrane::thorvg
