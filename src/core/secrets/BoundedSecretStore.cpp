/*
 * Admits one operation at a time to the wrapped store and limits how long a read or presence check
 * holds up its caller. The busy flag is the gate: an operation must win it before touching the
 * wrapped store and gives it back once that store has returned, not when the caller stops waiting.
 * Bounded calls travel through a queue to the worker and come back through a PendingOperation that
 * both threads own, while save and remove go straight through on the calling thread. The worker
 * and the store co-own the shared state, so either may outlast the other.
 */
#include "core/secrets/BoundedSecretStore.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {

using platform::BoundedSecretStoreError;
using platform::SecretStoreError;

namespace {

// One bounded call's hand-over between the worker and the waiting caller.
template <typename T>
struct PendingOperation {
    std::mutex lock;
    std::condition_variable signal;
    bool finished = false;
    // Set by the caller on giving up, under `lock`; the worker checks it under the same lock, so a
    // late result is never stored.
    bool abandoned = false;
    std::optional<std::expected<T, SecretStoreError>> result;
};

}  // namespace

// State shared by the store and its worker thread. The worker holds it too,
// so a call still running when the store goes away can finish safely.
struct BoundedSecretStore::Shared {
    std::shared_ptr<platform::SecretStoring> base;

    // `lock` guards busy, the idle waiters and the generation counter.
    std::mutex lock;
    std::condition_variable idle;
    bool busy = false;
    // Lets a waiter notice an idle moment that ended before it woke.
    std::uint64_t idleGeneration = 0;  // advances on every busy -> idle step
    std::vector<std::function<void()>> idleWaiters;

    // The private serial queue.
    std::mutex queueLock;
    std::condition_variable queueSignal;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::thread worker;

    // Tests and sets under one lock, so of two threads arriving together exactly one gets true.
    // The winner must call markIdle once its operation has returned.
    bool markBusy() {
        std::lock_guard guard(lock);
        if (busy) return false;
        busy = true;
        return true;
    }

    void markIdle() {
        std::vector<std::function<void()>> waiters;
        {
            std::lock_guard guard(lock);
            busy = false;
            ++idleGeneration;
            // Swapped out under the lock but run after it is released: `lock` is not recursive, so
            // a callback that asks isBusy() would otherwise deadlock. The swap also ensures that
            // each callback runs once.
            waiters.swap(idleWaiters);
        }
        idle.notify_all();
        for (auto& waiter : waiters) waiter();
    }

    void post(std::function<void()> work) {
        {
            std::lock_guard guard(queueLock);
            queue.push_back(std::move(work));
        }
        queueSignal.notify_one();
    }

    // The bounded read or presence check: runs `call` on the worker and
    // waits for it at most `timeout`.
    template <typename T, typename Call>
    std::expected<T, SecretStoreError> boundedCall(std::chrono::duration<double> timeout,
                                                   BoundedSecretStoreError onTimeout, Call call) {
        // Claiming the store before posting means the queue never holds more than one waiting
        // item.
        if (!markBusy()) return std::unexpected(SecretStoreError(BoundedSecretStoreError::operationPending()));
        // Shared ownership, because after a time-out the caller's frame is gone while the worker
        // still has to lock and signal this object.
        auto pending = std::make_shared<PendingOperation<T>>();
        // The worker owns this state while it runs, so `this` outlives the item.
        post([this, pending, call = std::move(call)] {
            auto result = call(*base);
            markIdle();  // before the caller learns the result, so it finds the store idle
            {
                std::lock_guard guard(pending->lock);
                if (!pending->abandoned) pending->result = std::move(result);
                pending->finished = true;
            }
            pending->signal.notify_one();
        });

        std::unique_lock guard(pending->lock);
        // The steady clock keeps the limit unaffected by changes to the system time.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
        // The predicate absorbs spurious wake-ups and also covers a worker that finished before
        // the wait began.
        pending->signal.wait_until(guard, deadline, [&] { return pending->finished; });
        // Tests the state, not the reason for waking, so a result that arrives right at the
        // deadline is still delivered.
        if (pending->finished && pending->result) {
            auto result = std::move(*pending->result);
            pending->result.reset();
            return result;
        }
        // The store stays busy here: only the worker's markIdle releases it, once the wrapped call
        // returns.
        pending->abandoned = true;
        pending->result.reset();
        return std::unexpected(SecretStoreError(onTimeout));
    }

    // Takes the shared pointer by value, so the state lives until this loop ends, even on a
    // detached thread.
    static void run(std::shared_ptr<Shared> self) {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock guard(self->queueLock);
                self->queueSignal.wait(guard, [&] { return self->stopping || !self->queue.empty(); });
                // Checking the queue rather than `stopping` means work already posted still runs
                // before the thread exits.
                if (self->queue.empty()) return;  // stopping, and nothing left to run
                work = std::move(self->queue.front());
                self->queue.pop_front();
            }
            // Runs without `queueLock`, so a slow keyring call does not block post() or the
            // destructor.
            work();
        }
    }
};

BoundedSecretStore::BoundedSecretStore(std::shared_ptr<platform::SecretStoring> base,
                                       std::chrono::duration<double> timeout)
    : shared_(std::make_shared<Shared>()), timeout_(timeout) {
    shared_->base = std::move(base);
    // Started last, after `base` is set, since the worker reads it without a lock.
    shared_->worker = std::thread(&Shared::run, shared_);
}

BoundedSecretStore::~BoundedSecretStore() {
    {
        // Taking the lock keeps the flag from changing between the worker's predicate check and
        // its sleep, which would lose the notification.
        std::lock_guard guard(shared_->queueLock);
        shared_->stopping = true;
    }
    shared_->queueSignal.notify_one();
    // A call abandoned after its time-out may never return (a prompt nobody
    // answers); the owner must not hang on it.
    if (isBusy()) {
        shared_->worker.detach();
    } else {
        // When idle, the wrapped call has already returned, so the join waits only for idle
        // callbacks and the result hand-over to finish.
        shared_->worker.join();
    }
}

bool BoundedSecretStore::isBusy() const {
    std::lock_guard guard(shared_->lock);
    return shared_->busy;
}

void BoundedSecretStore::waitUntilIdle() const {
    std::unique_lock guard(shared_->lock);
    const std::uint64_t generation = shared_->idleGeneration;
    // With generation 4 at entry, an operation that ends makes it 5; if another starts before this
    // thread wakes, busy is true again but 5 != 4 ends the wait. The store may therefore be busy
    // once more on return.
    shared_->idle.wait(guard, [&] { return !shared_->busy || shared_->idleGeneration != generation; });
}

void BoundedSecretStore::whenIdle(std::function<void()> callback) const {
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->busy) {
            // Checked and queued under the lock that markIdle takes, so the callback cannot slip
            // in just after the waiters were collected.
            shared_->idleWaiters.push_back(std::move(callback));
            return;
        }
    }
    callback();
}

std::expected<void, SecretStoreError> BoundedSecretStore::save(std::string_view secret, std::string_view service,
                                                               std::string_view account) {
    if (!shared_->markBusy()) return std::unexpected(SecretStoreError(BoundedSecretStoreError::operationPending()));
    auto result = shared_->base->save(secret, service, account);
    // Idle callbacks run here, on the saving thread, before the result is returned.
    shared_->markIdle();
    return result;
}

std::expected<void, SecretStoreError> BoundedSecretStore::remove(std::string_view service, std::string_view account) {
    if (!shared_->markBusy()) return std::unexpected(SecretStoreError(BoundedSecretStoreError::operationPending()));
    auto result = shared_->base->remove(service, account);
    shared_->markIdle();
    return result;
}

std::expected<std::optional<std::string>, SecretStoreError> BoundedSecretStore::read(std::string_view service,
                                                                                     std::string_view account) {
    // The lambda copies both names into strings: after a time-out the caller's views may dangle
    // while the worker still uses them.
    return shared_->boundedCall<std::optional<std::string>>(
        timeout_, BoundedSecretStoreError::readTimedOut(timeout_.count()),
        [service = std::string(service), account = std::string(account)](platform::SecretStoring& base) {
            return base.read(service, account);
        });
}

std::expected<std::optional<std::string>, SecretStoreError> BoundedSecretStore::readWithoutPrompt(
    std::string_view service, std::string_view account) {
    return shared_->boundedCall<std::optional<std::string>>(
        timeout_, BoundedSecretStoreError::readTimedOut(timeout_.count()),
        [service = std::string(service), account = std::string(account)](platform::SecretStoring& base) {
            return base.readWithoutPrompt(service, account);
        });
}

std::expected<bool, SecretStoreError> BoundedSecretStore::contains(std::string_view service,
                                                                   std::string_view account) {
    return shared_->boundedCall<bool>(
        timeout_, BoundedSecretStoreError::containsTimedOut(timeout_.count()),
        [service = std::string(service), account = std::string(account)](platform::SecretStoring& base) {
            return base.contains(service, account);
        });
}

}  // namespace tavrin
