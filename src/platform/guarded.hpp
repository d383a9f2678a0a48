// Values behind a lock that marks itself broken when a holder leaves by an
// exception. A broken lock never makes another thread fail: lookups answer
// nothing (an empty optional, or false for actions without a result) and
// updates are dropped.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace ovrane::platform {

namespace detail {

// What an access answers: the callable's result as an optional, or for a
// callable without a result whether it ran.
template <class R>
struct GuardResult {
    using type = std::optional<std::remove_cvref_t<R>>;
};
template <>
struct GuardResult<void> {
    using type = bool;
};
template <class R>
using guard_result_t = typename GuardResult<R>::type;

template <class F, class V>
auto call_guarded(std::atomic<bool>& broken, F& f, V& value) -> guard_result_t<std::invoke_result_t<F&, V&>> {
    using R = std::invoke_result_t<F&, V&>;
    try {
        if constexpr (std::is_void_v<R>) {
            std::invoke(f, value);
            return true;
        } else {
            return guard_result_t<R>(std::invoke(f, value));
        }
    } catch (...) {
        broken.store(true, std::memory_order_release);
        throw;
    }
}

}  // namespace detail

// A mutex around a value.
template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Runs f(T&) under the lock. If f throws, the lock is marked broken and
    // the exception goes on to the caller. On a broken lock f is not run.
    template <class F>
    auto with(F&& f) -> detail::guard_result_t<std::invoke_result_t<F&, T&>> {
        std::unique_lock lock(mutex_);
        if (is_broken()) return {};
        return detail::call_guarded(broken_, f, value_);
    }

    // Like with, but answers nothing at once when another thread holds the lock.
    template <class F>
    auto try_with(F&& f) -> detail::guard_result_t<std::invoke_result_t<F&, T&>> {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || is_broken()) return {};
        return detail::call_guarded(broken_, f, value_);
    }

    // Like with, but answers nothing once `limit` has passed with another
    // thread still holding the lock.
    template <class Duration, class F>
    auto try_with_for(Duration limit, F&& f) -> detail::guard_result_t<std::invoke_result_t<F&, T&>> {
        std::unique_lock lock(mutex_, limit);
        if (!lock.owns_lock() || is_broken()) return {};
        return detail::call_guarded(broken_, f, value_);
    }

    bool is_broken() const { return broken_.load(std::memory_order_acquire); }

private:
    std::timed_mutex mutex_;
    std::atomic<bool> broken_{false};
    T value_{};
};

// A read-write lock around a value: many readers or one writer.
template <class T>
class GuardedShared {
public:
    GuardedShared() = default;
    explicit GuardedShared(T value) : value_(std::move(value)) {}
    GuardedShared(const GuardedShared&) = delete;
    GuardedShared& operator=(const GuardedShared&) = delete;

    // Runs f(const T&) under the shared lock. A reader cannot leave the value
    // half-changed, so its exception passes through without breaking the lock.
    template <class F>
    auto read(F&& f) const -> detail::guard_result_t<std::invoke_result_t<F&, const T&>> {
        std::shared_lock lock(mutex_);
        if (is_broken()) return {};
        using R = std::invoke_result_t<F&, const T&>;
        if constexpr (std::is_void_v<R>) {
            std::invoke(f, value_);
            return true;
        } else {
            return detail::guard_result_t<R>(std::invoke(f, value_));
        }
    }

    // Runs f(T&) under the exclusive lock; if f throws, the lock is marked
    // broken and the exception goes on to the caller.
    template <class F>
    auto write(F&& f) -> detail::guard_result_t<std::invoke_result_t<F&, T&>> {
        std::unique_lock lock(mutex_);
        if (is_broken()) return {};
        return detail::call_guarded(broken_, f, value_);
    }

    bool is_broken() const { return broken_.load(std::memory_order_acquire); }

private:
    mutable std::shared_mutex mutex_;
    std::atomic<bool> broken_{false};
    T value_{};
};

}  // namespace ovrane::platform
