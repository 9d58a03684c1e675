/*
 * Keeps sessions in a deque in the order they were remembered and searches it from the front, so
 * age decides both which match wins and which unbound entry is evicted. A pointer from find is
 * valid only until the entries change, so it has to be used under the same lock.
 */
#include "vault/session_cache.hpp"

#include <algorithm>

namespace velandro {

Status<> SessionCache::remember(Tokens tokens, std::optional<std::string> bound_key) {
  // Removal precedes the capacity check, so replacing a session in a full cache needs no eviction:
  // 32 entries drop to 31. The busy answer below is thus reached only when nothing was removed
  // here. Both optional keys are tested before they are compared, so two unbound sessions do not
  // replace each other through their missing keys.
  std::erase_if(entries_, [&](const CachedSession& entry) {
    return entry.tokens.access_handle == tokens.access_handle ||
           (bound_key && entry.bound_key && *entry.bound_key == *bound_key);
  });
  if (entries_.size() >= kSessionCacheCapacity) {
    auto oldest_unbound = std::find_if(entries_.begin(), entries_.end(),
                                       [](const CachedSession& entry) { return !entry.bound_key; });
    if (oldest_unbound == entries_.end()) return HostError::busy;
    entries_.erase(oldest_unbound);
  }
  entries_.push_back(CachedSession{std::move(tokens), std::move(bound_key)});
  return Unit{};
}

const CachedSession* SessionCache::find(std::string_view access_handle,
                                        std::string_view refresh_handle,
                                        std::string_view key_name) const {
  for (const auto& entry : entries_) {
    if (entry.tokens.access_handle == access_handle &&
        entry.tokens.refresh_handle == refresh_handle &&
        (!entry.bound_key || *entry.bound_key == key_name))
      return &entry;
  }
  return nullptr;
}

void SessionCache::drop_bound(std::string_view key_name) {
  std::erase_if(entries_, [&](const CachedSession& entry) {
    return entry.bound_key && *entry.bound_key == key_name;
  });
}

void SessionCache::forget_access_handle(std::string_view access_handle) {
  std::erase_if(entries_, [&](const CachedSession& entry) {
    return entry.tokens.access_handle == access_handle;
  });
}

std::optional<SecretText> SessionCache::bearer_for(std::string_view access_handle) const {
  for (const auto& entry : entries_) {
    if (entry.tokens.access_handle == access_handle) return entry.tokens.bearer;
  }
  return std::nullopt;
}

std::optional<SecretText> SessionCache::refresh_for(std::string_view refresh_handle) const {
  for (const auto& entry : entries_) {
    if (entry.tokens.refresh_handle == refresh_handle) return entry.tokens.refresh;
  }
  return std::nullopt;
}

}  // namespace velandro
