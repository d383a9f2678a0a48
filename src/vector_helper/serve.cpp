#include "vector_helper/serve.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/helper_wire.hpp"
#include "thorvg/loaded_pictures.hpp"
#include "vector_helper/limits.hpp"

namespace ovrane::vector_helper {
namespace fs = std::filesystem;
using namespace ovrane::thorvg;

namespace {

struct Request {
    HelperRequestHead head{};
    std::string kind{};
    std::optional<std::string> document{};
};

// Blocking: the program waits on our answers, not we on its requests.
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

// The next request; nothing at end of input or on a broken request.
std::optional<Request> read_request(int fd) {
    char raw[kHelperRequestHead];
    if (!read_exactly(fd, raw, sizeof raw)) return std::nullopt;
    const auto head = decode_helper_request(raw);
    if (!head) return std::nullopt;
    Request request{*head};
    request.kind.resize(head->kind_size);
    if (!read_exactly(fd, request.kind.data(), request.kind.size())) return std::nullopt;
    if (head->has_document) {
        std::string document(head->document_size, '\0');
        if (!read_exactly(fd, document.data(), document.size())) return std::nullopt;
        request.document = std::move(document);
    }
    return request;
}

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
        if (n < 0 && (errno == EBADF || errno == EINVAL)) return platform::write_all(fd, bytes).has_value();
        return false;
    }
    return true;
}

// False when the program has gone. Into a pipe, the pixels go as references
// to the answer's own memory: the answer must stay as it is, unchanged and
// not let go, until the program has read it all (its next request tells so).
bool write_answer(int fd, const HelperAnswer& answer) {
    if (!platform::write_all(fd, encode_helper_answer(answer))) return false;
    if (answer.status != HelperStatus::Done || answer.pixels.empty()) return true;
    return splice_all(fd, std::string_view(reinterpret_cast<const char*>(answer.pixels.data()), answer.pixels.size()));
}

bool side_in_range(std::uint32_t side) { return side >= 1 && side <= kMaxFrameSide; }

// What a test asks the helper to do in place of sending its first drawn
// frame, so that the bounds the program puts on it can be seen to hold on
// any engine. The variable holds the fault's word; after "@", the side a
// frame must reach for the fault (so that small frames still draw); after
// ":", a file that only the first helper to create it acts on (the others
// draw).
constexpr const char* kTestFaultVariable = "OVRANE_HELPER_TEST_FAULT";

enum class TestFaultKind { None, Spin, Stall, Balloon, Oversize, Die };

struct TestFault {
    TestFaultKind kind = TestFaultKind::None;
    std::uint32_t from_side = 0;
};

TestFault test_fault() {
    const char* set = std::getenv(kTestFaultVariable);
    if (!set) return {};
    std::string_view text(set);
    const auto colon = text.find(':');
    if (colon != std::string_view::npos) {
        const std::string once(text.substr(colon + 1));
        const int made = ::open(once.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made < 0) return {};
        ::close(made);
        text = text.substr(0, colon);
    }
    TestFault fault;
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        fault.from_side = static_cast<std::uint32_t>(std::strtoul(std::string(text.substr(at + 1)).c_str(), nullptr, 10));
        text = text.substr(0, at);
    }
    if (text == "spin") fault.kind = TestFaultKind::Spin;
    if (text == "stall") fault.kind = TestFaultKind::Stall;
    if (text == "balloon") fault.kind = TestFaultKind::Balloon;
    if (text == "oversize") fault.kind = TestFaultKind::Oversize;
    if (text == "die") fault.kind = TestFaultKind::Die;
    return fault;
}

// Acts out the fault in place of sending the drawn frame `answer`.
void act_out(TestFaultKind fault, const HelperAnswer& answer) {
    switch (fault) {
        case TestFaultKind::None: break;
        case TestFaultKind::Spin:
            // Processor time without end, as an engine in a loop spends it.
            for (volatile std::uint64_t turn = 0;;) {
                const std::uint64_t next = turn + 1;
                turn = next;
            }
        case TestFaultKind::Stall:
            // Waits on nothing, spending no processor time.
            for (;;) ::pause();
        case TestFaultKind::Balloon: {
            // More than any bound on the helper allows, in one allocation
            // (only its ends touched, so that nothing but the bound can
            // stop it, the deadline least of all); refused, it ends the
            // helper as an engine without memory would.
            constexpr std::size_t kBalloon = std::size_t(3) << 30;
            auto* held = static_cast<volatile char*>(std::malloc(kBalloon));
            if (!held) std::abort();
            held[0] = 1;
            held[kBalloon - 1] = 1;
            std::free(const_cast<char*>(held));
            break;
        }
        case TestFaultKind::Oversize: {
            // An answer longer than the frame asked for.
            HelperAnswer longer = answer;
            longer.pixels.resize(longer.pixels.size() + 4);
            (void)write_answer(STDOUT_FILENO, longer);
            std::_Exit(0);
        }
        case TestFaultKind::Die: std::abort();
    }
}

HelperAnswer answer_of(const ThorvgLibrary& library, Request& request) {
    HelperAnswer answer{HelperStatus::Refused};
    const HelperRequestHead& head = request.head;
    // Kept under its key: the asking process tells the versions apart.
    const fs::path key = std::to_string(head.key);
    const bool sized = side_in_range(head.width) && side_in_range(head.height);
    if (head.op == HelperOp::Probe && request.document) {
        const VectorFile file{std::move(*request.document), request.kind};
        if (const auto info = probe_loaded(library, file)) {
            answer.status = HelperStatus::Done;
            answer.facts = HelperFacts{info->width, info->height, info->frames, info->duration};
        }
    } else if (head.op == HelperOp::Draw && sized && request.document) {
        const VectorFile file{std::move(*request.document), request.kind};
        auto pixels = render_and_keep(library, key, FileVersion{}, file, head.width, head.height, head.frame);
        if (pixels) answer = HelperAnswer{HelperStatus::Done, {}, std::move(*pixels)};
    } else if (head.op == HelperOp::Draw && sized) {
        if (!has_kept_picture(key, FileVersion{})) {
            answer.status = HelperStatus::NotKept;
        } else if (auto pixels = render_kept_picture(library, key, FileVersion{}, head.width, head.height, head.frame)) {
            answer = HelperAnswer{HelperStatus::Done, {}, std::move(*pixels)};
        }
    }
    return answer;
}

}  // namespace

int serve_vector_draws(const fs::path& library_path) {
    limit_this_helper();
    auto library = thorvg_load_library(library_path);
    if (!library) return 3;
    TestFault fault = test_fault();
    // The last answer's pixels, which the pipe may still refer to: let go
    // once the next request shows they have been read.
    HelperAnswer sent;
    while (auto request = read_request(STDIN_FILENO)) {
        sent = {};
        HelperAnswer answer = answer_of(*library, *request);
        const bool large = std::max(request->head.width, request->head.height) >= fault.from_side;
        if (answer.status == HelperStatus::Done && !answer.pixels.empty() && large)
            act_out(std::exchange(fault.kind, TestFaultKind::None), answer);
        if (!write_answer(STDOUT_FILENO, answer)) break;
        sent = std::move(answer);
    }
    return 0;
}

}  // namespace ovrane::vector_helper
