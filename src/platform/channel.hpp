// A multi-producer, single-consumer channel. Senders are copyable handles;
// the one receiver learns when every sender is gone, and senders learn when
// the receiver is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ovrane::platform {

enum class ReceiveError {
    Empty,         // nothing queued yet (try_receive)
    Timeout,       // nothing arrived in time (receive_timeout)
    Disconnected,  // nothing queued and every sender is gone
};

namespace detail {

template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable readable;  // the receiver waits here
    std::condition_variable writable;  // senders of a full bounded channel wait here
    std::deque<T> queue;
    std::size_t capacity = 0;  // 0: unbounded
    std::size_t senders = 1;
    bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;  // connected to nothing: every send fails
    Sender(const Sender& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender& other) {
        if (this != &other) *this = Sender(other);
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { release(); }

    // Queues a message; on a full bounded channel waits for room. False (and
    // the message is dropped) when the receiver is gone.
    bool send(T value) const {
        if (!state_) return false;
        std::unique_lock lock(state_->mutex);
        if (state_->capacity > 0) {
            state_->writable.wait(lock, [&] {
                return !state_->receiver_alive || state_->queue.size() < state_->capacity;
            });
        }
        if (!state_->receiver_alive) return false;
        state_->queue.push_back(std::move(value));
        lock.unlock();
        state_->readable.notify_one();
        return true;
    }

private:
    template <class>
    friend struct Channel;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    void release() {
        if (!state_) return;
        bool last;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->readable.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;  // connected to nothing: reports Disconnected
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    // Blocks for the next message; nothing once the channel is empty and
    // every sender is gone.
    std::optional<T> receive() {
        if (!state_) return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->readable.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        if (state_->queue.empty()) return std::nullopt;
        return take(lock);
    }

    // Blocks at most `limit` for the next message.
    template <class Rep, class Period>
    std::expected<T, ReceiveError> receive_timeout(std::chrono::duration<Rep, Period> limit) {
        if (!state_) return std::unexpected(ReceiveError::Disconnected);
        std::unique_lock lock(state_->mutex);
        bool ready = state_->readable.wait_for(lock, limit, [&] {
            return !state_->queue.empty() || state_->senders == 0;
        });
        if (!ready) return std::unexpected(ReceiveError::Timeout);
        if (state_->queue.empty()) return std::unexpected(ReceiveError::Disconnected);
        return take(lock);
    }

    // Never blocks (beyond the brief internal lock).
    std::expected<T, ReceiveError> try_receive() {
        if (!state_) return std::unexpected(ReceiveError::Disconnected);
        std::unique_lock lock(state_->mutex);
        if (state_->queue.empty())
            return std::unexpected(state_->senders == 0 ? ReceiveError::Disconnected : ReceiveError::Empty);
        return take(lock);
    }

private:
    template <class>
    friend struct Channel;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    T take(std::unique_lock<std::mutex>& lock) {
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        const bool bounded = state_->capacity > 0;
        lock.unlock();
        if (bounded) state_->writable.notify_one();
        return value;
    }

    void release() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
        }
        state_->writable.notify_all();
        state_.reset();
        // `dropped` is destroyed here, outside the lock: a queued message may
        // itself hold a sender of this channel.
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

// The two ends of a new channel: `auto [tx, rx] = Channel<int>::unbounded();`
template <class T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;

    static Channel unbounded() { return make(0); }
    // Holds at most `capacity` messages (at least 1); a send waits for room.
    static Channel bounded(std::size_t capacity) { return make(capacity == 0 ? 1 : capacity); }

private:
    static Channel make(std::size_t capacity) {
        auto state = std::make_shared<detail::ChannelState<T>>();
        state->capacity = capacity;
        return Channel{Sender<T>(state), Receiver<T>(state)};
    }
};

}  // namespace ovrane::platform
