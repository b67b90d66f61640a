#include "statement_cache.h"

#include <cstdlib>

namespace pgoci {

size_t statementCacheSize() {
    const char *text = std::getenv(kStatementCacheEnv);
    if (!text || !*text) return kDefaultStatementCacheSize;
    char *end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value < 0) return kDefaultStatementCacheSize;
    return static_cast<size_t>(value);
}

std::shared_ptr<const ParsedStatement> BridgeCache::get(std::string_view text) {
    std::string key(text);
    {
        std::lock_guard lock(mutex_);
        if (auto *found = entries_.find(key)) return *found;
    }
    // Bridged outside the lock: another thread may bridge the same text meanwhile, and
    // then one of the two equal results is kept.
    auto parsed = std::make_shared<ParsedStatement>();
    parsed->bridged = bridgeStatement(text);
    parsed->kind = classifyStatement(parsed->bridged.text);
    std::lock_guard lock(mutex_);
    if (auto *found = entries_.find(key)) return *found;
    entries_.insert(std::move(key), parsed);
    return parsed;
}

} // namespace pgoci
