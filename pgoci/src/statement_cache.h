// What a session keeps of the statements it runs, keyed by their text and bounded, the
// least recently used dropped first: each caller's text bridged once, with its kind, and
// the statements prepared on the server under a name of the session's own.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge.h"
#include "function_code.h"

namespace pgoci {

constexpr size_t kDefaultStatementCacheSize = 1024;
constexpr const char *kStatementCacheEnv = "PGOCI_STATEMENT_CACHE";

// How many statements a session keeps: the environment's value (0 prepares nothing and
// runs every statement unnamed) or the default.
size_t statementCacheSize();

// A caller's statement as the server receives it.
struct ParsedStatement {
    BridgedStatement bridged;
    StatementKind kind;

    // The text the server runs on a connection where the client answers `views` itself
    // as `derivation` gives them: the bridged text with its references to those views
    // expanded (withAnsweredViews). Kept for the last set and derivation asked for; the
    // reference holds until the next call with others. Only inside the session's Call
    // (the session's statements share it).
    const BridgedStatement &sent(ViewSet views, const ViewDerivation &derivation) const {
        if (!(views & bridged.views)) return bridged;
        views &= bridged.views;
        if (!answered_ || answeredFor_ != views || answeredBy_ != &derivation) {
            answered_ = std::make_unique<BridgedStatement>(
                withAnsweredViews(bridged, views, derivation));
            answeredFor_ = views;
            answeredBy_ = &derivation;
        }
        return *answered_;
    }

private:
    mutable ViewSet answeredFor_ = 0;
    mutable const ViewDerivation *answeredBy_ = nullptr;
    mutable std::unique_ptr<const BridgedStatement> answered_;
};

// A map of at most `capacity` entries; finding an entry makes it the most recently used.
template <typename Value> class LruMap {
public:
    explicit LruMap(size_t capacity) : capacity_(capacity) {}

    Value *find(const std::string &key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }

    // Adds an entry for a key that is not in the map; returns the entries dropped to stay
    // within the capacity (all of them, the new one too, when the capacity is 0).
    std::vector<std::pair<std::string, Value>> insert(std::string key, Value value) {
        order_.emplace_front(std::move(key), std::move(value));
        index_.emplace(order_.front().first, order_.begin());
        std::vector<std::pair<std::string, Value>> dropped;
        while (order_.size() > capacity_) {
            index_.erase(order_.back().first);
            dropped.push_back(std::move(order_.back()));
            order_.pop_back();
        }
        return dropped;
    }

    void erase(const std::string &key) {
        auto it = index_.find(key);
        if (it == index_.end()) return;
        order_.erase(it->second);
        index_.erase(it);
    }

    void clear() {
        index_.clear();
        order_.clear();
    }

    size_t size() const { return order_.size(); }
    size_t capacity() const { return capacity_; }

private:
    using Entry = std::pair<std::string, Value>;
    size_t capacity_;
    std::list<Entry> order_; // most recently used first
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

// The bridged statements of a session, shared by its cursors. Thread-safe.
class BridgeCache {
public:
    explicit BridgeCache(size_t capacity) : entries_(capacity) {}

    // The statement for the caller's text, bridged on first use.
    std::shared_ptr<const ParsedStatement> get(std::string_view text);

private:
    std::mutex mutex_;
    LruMap<std::shared_ptr<const ParsedStatement>> entries_;
};

} // namespace pgoci
