// The fake peer's server side with Boost.Beast, kept in its own file because
// it is slow to compile.
#include "web/fake_devtools_peer.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace ovrane::web::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

// Shared by the peer object and its thread, each holding a shared_ptr to it. The mutex guards only
// messages. connection_fd and stop are atomic because the destructor uses them while the script
// thread may still be running; connection_fd stays -1 until a client is accepted.
struct FakeDevToolsPeer::State final : FakePeerConnection {
    net::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<websocket::stream<tcp::socket>> ws;
    std::atomic<int> connection_fd{-1};
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::vector<std::string> messages;
    std::thread thread;
    unsigned short port = 0;

    std::optional<std::string> receive_text() override {
        if (!ws) return std::nullopt;
        for (;;) {
            beast::flat_buffer buffer;
            beast::error_code error;
            ws->read(buffer, error);
            if (error) return std::nullopt;
            // A binary message is dropped without being recorded, and the wait goes on for the
            // next one.
            if (!ws->got_text()) continue;
            std::string text = beast::buffers_to_string(buffer.data());
            std::lock_guard lock(mutex);
            messages.push_back(text);
            return text;
        }
    }
    bool send_text(const std::string& text) override {
        if (!ws) return false;
        beast::error_code error;
        ws->text(true);
        ws->write(net::buffer(text), error);
        return !error;
    }
    // The stream keeps its message type between writes, so it is put back to text afterwards.
    bool send_binary(const std::string& bytes) override {
        if (!ws) return false;
        beast::error_code error;
        ws->binary(true);
        ws->write(net::buffer(bytes), error);
        ws->text(true);
        return !error;
    }
    bool ping() override {
        if (!ws) return false;
        beast::error_code error;
        ws->ping({}, error);
        return !error;
    }
    void close() override {
        if (!ws) return;
        beast::error_code error;
        // Only shut down: the descriptor stays open until the state goes, so
        // the destructor's own shutdown never meets a reused descriptor.
        ws->next_layer().shutdown(tcp::socket::shutdown_both, error);
    }
    bool stopping() const override { return stop.load(); }
};

// The socket is bound and listening before the thread starts, so port() and url() are valid once
// the constructor returns and a client may connect before accept runs. Port 0 lets the system pick
// a free one, which is read back below.
FakeDevToolsPeer::FakeDevToolsPeer(Script script) : state_(std::make_shared<State>()) {
    State& s = *state_;
    tcp::endpoint local(net::ip::make_address("127.0.0.1"), 0);
    s.acceptor.open(local.protocol());
    s.acceptor.set_option(net::socket_base::reuse_address(true));
    s.acceptor.bind(local);
    s.acceptor.listen();
    s.port = s.acceptor.local_endpoint().port();
    s.thread = std::thread([state = state_, script = std::move(script)] {
        beast::error_code error;
        tcp::socket socket(state->io);
        state->acceptor.accept(socket, error);
        if (error || state->stop) return;
        // Read before the move below, after which this socket object no longer owns the
        // descriptor.
        state->connection_fd = socket.native_handle();
        state->ws.emplace(std::move(socket));
        // 64 << 20 is 67,108,864 bytes. A larger message makes the read fail, which receive_text
        // reports as nothing.
        state->ws->read_message_max(std::size_t{64} << 20);
        state->ws->accept(error);
        if (error) return;
        script(*state);
        // When the script returns, the client sees the TCP stream end, without a WebSocket close
        // frame.
        state->close();
    });
}

FakeDevToolsPeer::~FakeDevToolsPeer() {
    // Set before the shutdowns, so a script whose blocked call fails because of them already finds
    // stopping() true.
    state_->stop = true;
    // Wake a blocked accept, read or write.
    ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
    if (int fd = state_->connection_fd.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (state_->thread.joinable()) state_->thread.join();
}

unsigned short FakeDevToolsPeer::port() const { return state_->port; }

std::string FakeDevToolsPeer::url() const {
    return "ws://127.0.0.1:" + std::to_string(state_->port) + "/devtools/browser/fake-peer";
}

void FakeDevToolsPeer::join() {
    // After this the thread is no longer joinable, so a second call and the destructor both skip
    // the join.
    if (state_->thread.joinable()) state_->thread.join();
}

std::vector<std::string> FakeDevToolsPeer::received() const {
    // The copy is made under the lock, so this may be called while the script is still receiving.
    std::lock_guard lock(state_->mutex);
    return state_->messages;
}

}  // namespace ovrane::web::testing
