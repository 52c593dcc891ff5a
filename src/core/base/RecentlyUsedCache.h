#pragma once
// A cache of at most `capacity` entries that, when full, lets go of the one
// used least recently: for caches whose keys come from what the user does
// (icons of the rows shown, texts typed), which would otherwise grow for the
// process's life.
//
// find and insert are O(1) on average; find counts as a use. Not
// thread-safe: the owner locks. Values are returned by pointer, valid until
// the next insert.

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace tavrin {

template <class Key, class Value, class Hash = std::hash<Key>>
class RecentlyUsedCache {
public:
    // At least one entry is kept.
    explicit RecentlyUsedCache(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

    // The value under `key`, now the most recently used; null when absent.
    const Value* find(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) return nullptr;
        entries_.splice(entries_.begin(), entries_, found->second);
        return &found->second->second;
    }

    // Puts `value` under `key` (replacing what was there) as the most
    // recently used, then lets go of the least recently used beyond capacity.
    void insert(const Key& key, Value value) {
        if (const auto found = index_.find(key); found != index_.end()) {
            found->second->second = std::move(value);
            entries_.splice(entries_.begin(), entries_, found->second);
            return;
        }
        entries_.emplace_front(key, std::move(value));
        index_.emplace(key, entries_.begin());
        if (entries_.size() > capacity_) {
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t capacity() const { return capacity_; }

private:
    using Entries = std::list<std::pair<Key, Value>>;
    std::size_t capacity_;
    Entries entries_;  // most recently used first
    std::unordered_map<Key, typename Entries::iterator, Hash> index_;
};

}  // namespace tavrin
