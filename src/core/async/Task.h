#pragma once
// Task<T>: an asynchronous operation written as a C++20 coroutine.
//
// - Lazy: nothing runs until the task is awaited by another task or handed
//   to spawn(). Move-only; destroying an unstarted task destroys its frame.
// - Awaiting a child task runs it inline in the same spawned task: it shares
//   the parent's cancellation token and current executor. When the child
//   ends on a different executor than the parent was on, the parent goes
//   back to its own executor before it continues, so `co_await
//   store.load()` on the main executor continues on the main executor even
//   though load() hopped onto the store's serial executor.
// - An exception thrown out of a child is rethrown in the awaiting parent;
//   one escaping a spawned task terminates the program (exceptions are
//   programming errors here; failures travel in std::expected).
// - A coroutine returning Task<T> should take its parameters by value: the
//   frame outlives the caller's full expression.

#include "core/async/TaskPromiseBase.h"

#include <cassert>
#include <coroutine>
#include <exception>
#include <utility>
#include <variant>

namespace tavrin {

template <class T>
class Task;

namespace detail {

template <class T>
struct TaskResult {
    std::variant<std::monostate, T, std::exception_ptr> result;

    template <class U = T>
    void return_value(U&& value) {
        result.template emplace<1>(std::forward<U>(value));
    }
    void storeException(std::exception_ptr error) { result.template emplace<2>(std::move(error)); }
    T take() {
        if (auto* error = std::get_if<2>(&result)) std::rethrow_exception(*error);
        assert(result.index() == 1 && "awaited task produced no value");
        return std::move(std::get<1>(result));
    }
};

template <>
struct TaskResult<void> {
    std::exception_ptr error;

    void return_void() noexcept {}
    void storeException(std::exception_ptr e) { error = std::move(e); }
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::TaskPromiseBase, detail::TaskResult<T> {
        Task get_return_object() noexcept {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        void unhandled_exception() noexcept {
            if (!continuation) terminateUnhandled();
            this->storeException(std::current_exception());
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { destroy(); }

    bool isValid() const { return static_cast<bool>(handle_); }

    class Awaiter {
    public:
        explicit Awaiter(Handle child) : child_(child) {}
        bool await_ready() const noexcept { return false; }
        // The child runs inline. If it ends before it first suspends, the
        // parent goes on without suspending; the flag settles the race with
        // a child that suspended and ends on another thread. (Handing the
        // child over by symmetric transfer would be shorter, but without
        // guaranteed tail calls, as in sanitizer builds, a loop over
        // synchronous children would grow the stack without bound.)
        template <detail::TaskPromise Parent>
        bool await_suspend(std::coroutine_handle<Parent> parent) noexcept {
            auto& promise = child_.promise();
            detail::TaskState* task = parent.promise().task;
            Executor* home = &task->executor();
            promise.task = task;
            promise.continuation = parent;
            promise.resumeOn = home;
            child_.resume();
            if (task->isFinishing()) return true;
            if (!promise.ready.exchange(true, std::memory_order_acq_rel)) return true;
            task->setExecutor(*home);  // the child may have ended elsewhere
            return false;
        }
        T await_resume() { return child_.promise().take(); }

    private:
        Handle child_;
    };

    Awaiter operator co_await() && noexcept {
        assert(handle_ && "awaiting an empty task");
        return Awaiter(handle_);
    }
    Awaiter operator co_await() & noexcept {
        assert(handle_ && "awaiting an empty task");
        return Awaiter(handle_);
    }

    // Gives up ownership of the frame; used by spawn().
    Handle release() noexcept { return std::exchange(handle_, {}); }

private:
    explicit Task(Handle handle) : handle_(handle) {}
    void destroy() {
        if (handle_) std::exchange(handle_, {}).destroy();
    }

    Handle handle_;
};

}  // namespace tavrin
