// A scripted fake of a browser's DevTools endpoint for tests: a WebSocket
// server on 127.0.0.1 that accepts one connection and runs a script against
// it on its own thread, recording every message it receives.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrane::web::testing {

// The accepted connection, as the script sees it.
class FakePeerConnection {
public:
    virtual ~FakePeerConnection() = default;
    // The next text message (recorded), or nothing once the client has gone.
    virtual std::optional<std::string> receive_text() = 0;
    // The same, parsed (a message that is not JSON gives a discarded value).
    std::optional<nlohmann::json> receive() {
        auto text = receive_text();
        if (!text) return std::nullopt;
        return nlohmann::json::parse(*text, nullptr, false);
    }
    // False once the client has gone.
    virtual bool send_text(const std::string& text) = 0;
    bool send(const nlohmann::json& value) { return send_text(value.dump()); }
    virtual bool send_binary(const std::string& bytes) = 0;
    virtual bool ping() = 0;
    virtual void close() = 0;
    // True once the test is ending: endless scripts stop then.
    virtual bool stopping() const = 0;
};

class FakeDevToolsPeer {
public:
    using Script = std::function<void(FakePeerConnection&)>;

    explicit FakeDevToolsPeer(Script script);
    // Stops the script (unblocking it if it waits) and joins its thread.
    ~FakeDevToolsPeer();
    FakeDevToolsPeer(const FakeDevToolsPeer&) = delete;
    FakeDevToolsPeer& operator=(const FakeDevToolsPeer&) = delete;

    unsigned short port() const;
    // "ws://127.0.0.1:PORT/devtools/browser/fake-peer"
    std::string url() const;
    // Waits for the script to end by itself.
    void join();
    // Every text message received so far, in order.
    std::vector<std::string> received() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ovrane::web::testing
