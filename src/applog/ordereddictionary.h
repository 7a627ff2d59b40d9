// applog/ordereddictionary.h — the program's key-value dictionary: keys kept in the order
// they were first added, exact (case-sensitive) key comparison, and adding a key that is
// already present is a failure. The command-line reader relies on that failure to find a
// duplicate argument, and the log's dictionary dump writes the keys in this order.
#pragma once

#include "base/error.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

namespace applog {

// Failure number of adding a key that is already present; callers compare with it.
inline constexpr int32_t kDuplicateKey = 457;
// Failure number of reading a key that is not present through item().
inline constexpr int32_t kKeyNotFound = 5;

template <class Key, class Value, class Hash = std::hash<Key>>
class OrderedDictionary {
  public:
    using Entry = std::pair<const Key, Value>;
    using const_iterator = typename std::list<Entry>::const_iterator;

    OrderedDictionary() = default;
    // The index points into the entry list, so a copy rebuilds it for its own list; a move
    // keeps the nodes and with them the index's iterators.
    OrderedDictionary(const OrderedDictionary& other) {
        for (const Entry& entry : other)
            add(entry.first, entry.second);
    }
    OrderedDictionary& operator=(const OrderedDictionary& other) {
        if (this != &other) {
            OrderedDictionary copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    OrderedDictionary(OrderedDictionary&&) noexcept = default;
    OrderedDictionary& operator=(OrderedDictionary&&) noexcept = default;
    ~OrderedDictionary() = default;

    // Adds key → value at the end of the order; a key already present is a failure
    // numbered kDuplicateKey and leaves the dictionary unchanged.
    void add(const Key& key, Value value) {
        if (index_.count(key) != 0)
            throw base::Error(kDuplicateKey,
                              "This key is already associated with an element of this collection");
        entries_.emplace_back(key, std::move(value));
        index_.emplace(entries_.back().first, std::prev(entries_.end()));
    }

    bool exists(const Key& key) const { return index_.count(key) != 0; }

    // The value under `key`; a missing key is a failure numbered kKeyNotFound.
    const Value& item(const Key& key) const {
        const auto found = index_.find(key);
        if (found == index_.end())
            throw base::Error(kKeyNotFound, "Invalid procedure call or argument");
        return found->second->second;
    }

    // The value under `key`, added with a default value at the end when missing.
    Value& operator[](const Key& key) {
        const auto found = index_.find(key);
        if (found != index_.end())
            return found->second->second;
        add(key, Value{});
        return entries_.back().second;
    }

    // Removes `key`; returns false when it was not present. The others keep their order.
    bool remove(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end())
            return false;
        const auto entry = found->second;
        index_.erase(found);
        entries_.erase(entry);
        return true;
    }

    void clear() {
        index_.clear();
        entries_.clear();
    }

    std::size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // Entries in the order of addition.
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

  private:
    std::list<Entry> entries_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace applog
