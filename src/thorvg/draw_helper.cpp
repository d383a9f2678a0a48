/*
 * Carries requests for vector pictures to a helper process over its stdin and stdout, and holds
 * the helper's end of the same protocol. On our side helper_probe and helper_draw build a fixed
 * head and pass it to exchange, which starts or replaces the helper as needed, sends head and
 * document, and reads the answer under one deadline. On the helper's side read_helper_request and
 * write_helper_answer mirror that layout field by field. Requests and answers alternate strictly
 * on the one pair of pipes, so after a failed exchange the helper is ended rather than reused.
 */
#include "thorvg/draw_helper.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/process.hpp"

namespace ovrane::thorvg {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Atomic because set_draw_helper_deadline stores it without taking the engine's lock. exchange
// loads it once per request, so a change counts from the next request on.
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

// The object is created on first use and never destroyed, so no destructor touches the child while
// the process exits; a helper still running then is left to the lifetime set in start_helper.
HelperProcess& helper_process() {
    static auto* process = new HelperProcess();
    return *process;
}

std::atomic<std::uint64_t>& helper_starts() {
    static std::atomic<std::uint64_t> starts{0};
    return starts;
}

// Directories can carry the execute bit too, hence the check for a regular file. With `ec` a
// missing path gives false instead of an exception.
bool is_program(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// ---- the wire: fixed-size fields in this machine's byte order (both ends
// are the same build on the same machine) ----

template <class T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Copies through memcpy since the fields are packed without padding and may lie unaligned. It
// moves `from` on by the field's size, so the calls must follow the order of the puts; the caller
// makes sure enough bytes are there.
template <class T>
T take(const char*& from) {
    T value;
    std::memcpy(&value, from, sizeof(T));
    from += sizeof(T);
    return value;
}

// Bytes of a request before the kind text: op, key, width, height, frame, kind size, document
// flag, document size, 34 in all. It must change together with request_head and
// read_helper_request.
constexpr std::size_t kRequestHead = 1 + 8 + 4 + 4 + 4 + 4 + 1 + 8;
// Status byte, four floats of facts and the pixel count: 25 bytes, as write_helper_answer puts
// them.
constexpr std::size_t kAnswerHead = 1 + 4 * 4 + 8;
constexpr std::uint32_t kLongestKind = 16;

std::string request_head(HelperOp op, std::uint64_t key, std::uint32_t width, std::uint32_t height, float frame,
                         const HelperDocument* document) {
    std::string out;
    put<std::uint8_t>(out, static_cast<std::uint8_t>(op));
    put<std::uint64_t>(out, key);
    put<std::uint32_t>(out, width);
    put<std::uint32_t>(out, height);
    put<float>(out, frame);
    put<std::uint32_t>(out, document ? static_cast<std::uint32_t>(document->kind.size()) : 0);
    // The flag is separate from the size so that an empty document still differs from none, which
    // asks for the picture already kept under the key.
    put<std::uint8_t>(out, document ? 1 : 0);
    put<std::uint64_t>(out, document ? document->bytes.size() : 0);
    if (document) out += document->kind;
    return out;
}

// Blocking reads for the helper's side.
bool read_exactly(int fd, char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, into, size);
        if (got > 0) {
            into += got;
            size -= static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
    return true;
}

// ---- reads and writes with a deadline, for our side ----

bool wait_ready(int fd, short events, Clock::time_point until) {
    for (;;) {
        // Rounded up so that a last fraction of a millisecond still waits: 0.4 ms left polls for 1
        // ms, where cutting to 0 would report the deadline as passed. After EINTR the loop works
        // out the rest anew, so signals don't lengthen the wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
        // An end gone away shows as ready too: the read or write then says so.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Writes first and polls only when the pipe is full, so the deadline is looked at only when the
// helper isn't taking bytes fast enough.
bool write_within(int fd, std::string_view bytes, Clock::time_point until) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_ready(fd, POLLOUT, until)) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool read_within(int fd, char* into, std::size_t size, Clock::time_point until) {
    while (size > 0) {
        const ssize_t got = ::read(fd, into, size);
        if (got > 0) {
            into += got;
            size -= static_cast<std::size_t>(got);
            continue;
        }
        // End of input before `size` bytes means the helper closed its end, usually by dying;
        // waiting longer would bring nothing.
        if (got == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_ready(fd, POLLIN, until)) return false;
            continue;
        }
        return false;
    }
    return true;
}

// SIGKILL because a helper stuck in a drawing may not react to anything gentler; the wait then
// reaps it so that no zombie stays. Without a child it just clears the state, so calling it twice
// does no harm.
void end_helper() {
    HelperProcess& process = helper_process();
    if (process.child) {
        process.child->kill(SIGKILL);
        (void)process.child->wait();
    }
    process.child.reset();
    process.library.clear();
}

// Non-blocking mode is set on our ends only. The two ends of a pipe have separate flags, so the
// helper's reads still block, as read_exactly needs: it takes EAGAIN for a failure.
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
    command.std_err = platform::StdioNull{};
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

// Ending the helper also discards whatever is left in the pipes; otherwise the rest of a late
// answer would be read as the head of the next one.
HelperAnswer broke() {
    end_helper();
    return HelperAnswer{HelperStatus::Broke};
}

// Sends one request and reads its answer; `pixels` is the size a drawn
// frame must have (0 for a probe).
HelperAnswer exchange(const ThorvgLibrary& library, const std::string& head, std::string_view document,
                      std::size_t pixels) {
    HelperProcess& process = helper_process();
    // A helper serves the library it was started with, so another path needs a new process, and
    // pictures kept by the old one are gone.
    if (process.child && process.library != library.path) end_helper();
    // A helper that died since the last request is noticed here and replaced, so this request
    // doesn't fail because of it.
    if (process.child && process.child->try_wait()) end_helper();
    if (!process.child && !start_helper(library)) return HelperAnswer{HelperStatus::Broke};
    // One point in time covers sending, drawing and reading together. It is set after the spawn,
    // but what a new helper does before it answers counts.
    const auto until = Clock::now() + std::chrono::milliseconds(deadline_ms().load());
    const int to = process.child->std_in.get();
    const int from = process.child->std_out.get();
    if (!write_within(to, head, until) || !write_within(to, document, until)) return broke();

    char raw[kAnswerHead];
    if (!read_within(from, raw, sizeof raw, until)) return broke();
    const char* at = raw;
    HelperAnswer answer;
    const auto status = take<std::uint8_t>(at);
    answer.facts.width = take<float>(at);
    answer.facts.height = take<float>(at);
    answer.facts.total_frames = take<float>(at);
    answer.facts.duration = take<float>(at);
    const auto size = take<std::uint64_t>(at);
    switch (status) {
        case 0: answer.status = HelperStatus::Done; break;
        case 1: answer.status = HelperStatus::Refused; break;
        case 2: answer.status = HelperStatus::NotKept; break;
        default: return broke();
    }
    // Only a finished drawing brings pixels: 100 x 50 must announce exactly 20000 bytes, while a
    // probe, a refusal or a missing picture must announce 0. Checking before the resize keeps a
    // wrong size from deciding how much is allocated.
    const std::size_t expected = answer.status == HelperStatus::Done ? pixels : 0;
    if (size != expected) return broke();
    answer.pixels.resize(expected);
    if (expected > 0 && !read_within(from, reinterpret_cast<char*>(answer.pixels.data()), expected, until))
        return broke();
    return answer;
}

}  // namespace

std::optional<fs::path> draw_helper_program() {
    // Looked up once per process, and a failed search is remembered too: a helper program put in
    // place later is not found until the next start.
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

// Takes the engine's lock for callers outside it; code that already runs under the lock, such as
// exchange, uses end_helper directly.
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
    // Widened before multiplying: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in 32 bits.
    const std::size_t pixels = static_cast<std::size_t>(width) * height * 4;
    return exchange(library, request_head(HelperOp::Draw, key, width, height, frame, document),
                    document ? document->bytes : std::string_view(), pixels);
}

std::optional<HelperRequest> read_helper_request(int fd) {
    char raw[kRequestHead];
    if (!read_exactly(fd, raw, sizeof raw)) return std::nullopt;
    const char* at = raw;
    HelperRequest request;
    const auto op = take<std::uint8_t>(at);
    if (op != static_cast<std::uint8_t>(HelperOp::Probe) && op != static_cast<std::uint8_t>(HelperOp::Draw))
        return std::nullopt;
    request.op = static_cast<HelperOp>(op);
    request.key = take<std::uint64_t>(at);
    request.width = take<std::uint32_t>(at);
    request.height = take<std::uint32_t>(at);
    request.frame = take<float>(at);
    const auto kind_size = take<std::uint32_t>(at);
    const auto has_document = take<std::uint8_t>(at);
    const auto document_size = take<std::uint64_t>(at);
    // Sizes are checked before anything is allocated for them. The document's limit matches the
    // engine's load call, which takes a 32-bit size.
    if (kind_size > kLongestKind || document_size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    request.kind.resize(kind_size);
    if (!read_exactly(fd, request.kind.data(), kind_size)) return std::nullopt;
    if (has_document) {
        std::string document(document_size, '\0');
        if (!read_exactly(fd, document.data(), document.size())) return std::nullopt;
        request.document = std::move(document);
    }
    return request;
}

namespace {

// The bytes handed to the pipe as the pages they lie in rather than copied
// into it: the reader copies them straight from there, a frame's one copy
// on its way. Written the usual way when `fd` is no pipe.
bool splice_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        iovec piece{const_cast<char*>(bytes.data()), bytes.size()};
        const ssize_t n = ::vmsplice(fd, &piece, 1, 0);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // vmsplice answers EBADF or EINVAL when it can't work on this descriptor; only the bytes
        // not yet handed over are then written by copying.
        if (n < 0 && (errno == EBADF || errno == EINVAL)) return platform::write_all(fd, bytes).has_value();
        return false;
    }
    return true;
}

}  // namespace

bool write_helper_answer(int fd, const HelperAnswer& answer) {
    std::string head;
    // The numbers are the ones exchange switches on. Any status other than Done and NotKept, Broke
    // included, goes out as 1, refused.
    const std::uint8_t status = answer.status == HelperStatus::Done      ? 0
                                : answer.status == HelperStatus::NotKept ? 2
                                                                         : 1;
    put<std::uint8_t>(head, status);
    put<float>(head, answer.facts.width);
    put<float>(head, answer.facts.height);
    put<float>(head, answer.facts.total_frames);
    put<float>(head, answer.facts.duration);
    put<std::uint64_t>(head, answer.status == HelperStatus::Done ? answer.pixels.size() : 0);
    // The head is a local string, gone when this function returns, so it goes by a copying write;
    // only the pixels, which belong to the caller's answer, are handed over by reference.
    if (!platform::write_all(fd, head)) return false;
    if (answer.status != HelperStatus::Done || answer.pixels.empty()) return true;
    return splice_all(fd, std::string_view(reinterpret_cast<const char*>(answer.pixels.data()), answer.pixels.size()));
}

void limit_draw_helper() {
    ::signal(SIGPIPE, SIG_IGN);
    // A crash leaves no core file behind (a crafted picture would leave one
    // per frame).
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Works beside the dumpable flag above: a core limit of 0 stops core files, but Linux does not
    // apply it to dumps piped to a handler program.
    const rlimit no_core{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &no_core);
    // Each allocator arena reserves address space of its own: few arenas
    // leave the limit to what is drawn.
    (void)::mallopt(M_ARENA_MAX, 2);
    // Soft and hard limit are both set, so an unprivileged helper can't raise it again later. Past
    // 2 GiB of address space allocations fail inside the helper and our process is untouched.
    const rlimit memory{kDrawHelperMemoryBytes, kDrawHelperMemoryBytes};
    (void)::setrlimit(RLIMIT_AS, &memory);
}

}  // namespace ovrane::thorvg
