#include "cli/mcp_mode.hpp"

#include <cerrno>
#include <cstdio>
#include <span>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "foundation/unicode.hpp"
#include "mcp/json_text.hpp"
#include "mcp/session.hpp"
#include "platform/os_error.hpp"
#include "web/card_render.hpp"

namespace ovrane::cli {

namespace {

using nlohmann::json;

// Reads lines from a descriptor: a line ends at a line feed (a carriage
// return before it goes too) or at the end of the input.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line, or nothing at the end of the input or on a read error.
    std::optional<std::string> next() {
        for (;;) {
            if (std::size_t end = buffer_.find('\n', scanned_); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                scanned_ = 0;
                if (line.ends_with('\r')) line.pop_back();
                return line;
            }
            scanned_ = buffer_.size();
            if (ended_) {
                if (buffer_.empty()) return std::nullopt;
                std::string line = std::move(buffer_);
                buffer_.clear();
                scanned_ = 0;
                return line;
            }
            char chunk[65536];
            auto n = platform::read_some(fd_, chunk);
            if (!n || *n == 0)
                ended_ = true;
            else
                buffer_.append(chunk, *n);
        }
    }

private:
    int fd_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool ended_ = false;
};

void send_line(int out, const json& reply) {
    // A reader that went away is not this loop's concern; it ends when its
    // input does.
    (void)platform::write_all(out, mcp::write_json_compact(reply) + "\n");
}

}  // namespace

std::expected<ProtocolStreams, std::string> claim_protocol_streams() {
    std::fflush(stdout);
    ProtocolStreams streams{platform::Fd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)),
                            platform::Fd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3))};
    if (!streams.in || !streams.out) return std::unexpected(platform::os_error_text(errno));
    platform::Fd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null) return std::unexpected(platform::os_error_text(errno));
    if (::dup2(null.get(), STDIN_FILENO) < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return std::unexpected(platform::os_error_text(errno));
    return streams;
}

void serve_mcp_lines(const std::optional<std::string>& project_path, int in, int out) {
    mcp::McpSession session = mcp::new_mcp_session(project_path);
    LineReader lines(in);
    while (auto line = lines.next()) {
        // A line that is not UTF-8 can't be a message, but the ones after it
        // may be: it gets its parse error like any other line that isn't JSON.
        const bool utf8 = foundation::is_valid_utf8(*line);
        if (utf8 && foundation::trim_white_space(*line).empty()) continue;
        auto message = utf8 ? mcp::parse_json_with_message(*line)
                            : std::expected<json, std::string>(std::unexpected("the line is not UTF-8 text"));
        if (!message) {
            send_line(out, json{{"jsonrpc", "2.0"},
                                {"id", nullptr},
                                {"error", {{"code", -32700}, {"message", "Parse error: " + message.error()}}}});
            continue;
        }
        if (auto reply = mcp::handle_rpc_message(session, *message)) send_line(out, *reply);
    }
}

int run_mcp_server(const std::optional<std::string>& project_path) {
    auto streams = claim_protocol_streams();
    if (!streams) {
        std::fprintf(stderr, "Couldn't start the MCP server: %s\n", streams.error().c_str());
        return 1;
    }
    serve_mcp_lines(project_path, streams->in.get(), streams->out.get());
    web::close_card_engine();
    return 0;
}

}  // namespace ovrane::cli
