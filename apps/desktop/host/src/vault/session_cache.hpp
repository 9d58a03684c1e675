#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "vault/tokens.hpp"

namespace velandro {

// One remembered session and the vault key name the page stored it under, if any.
struct CachedSession {
  Tokens tokens;
  std::optional<std::string> bound_key;
};

inline constexpr std::size_t kSessionCacheCapacity = 32;

// The in-memory sessions, oldest first. Never written to disk; only a session key's vault
// record carries a session across a restart. Not thread-safe: it lives inside the Vault lock.
// Every comparison of handles and key names is an exact byte comparison.
class SessionCache {
 public:
  // Drops the entries with the same access handle and, for a bound key, those bound to it; then,
  // when full, evicts the oldest unbound entry. "busy" when every entry is bound: nothing
  // changes and the new tokens are released (zeroed).
  Status<> remember(Tokens tokens, std::optional<std::string> bound_key);

  // The first entry, oldest first, with both handles whose bound key is none or `key_name`.
  const CachedSession* find(std::string_view access_handle, std::string_view refresh_handle,
                            std::string_view key_name) const;
  // Removes every entry bound to `key_name`; unbound entries stay.
  void drop_bound(std::string_view key_name);
  // Removes every entry with this access handle.
  void forget_access_handle(std::string_view access_handle);

  // Copies of the real tokens of the first entry, oldest first, with this handle.
  std::optional<SecretText> bearer_for(std::string_view access_handle) const;
  std::optional<SecretText> refresh_for(std::string_view refresh_handle) const;

  std::size_t size() const noexcept { return entries_.size(); }
  const std::deque<CachedSession>& entries() const noexcept { return entries_; }

 private:
  std::deque<CachedSession> entries_;
};

}  // namespace velandro
