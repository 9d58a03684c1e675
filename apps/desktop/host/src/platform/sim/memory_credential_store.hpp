/*
 * Keeps secrets in a map keyed by the pair of service and account, with one mutex around each
 * access. read and write are the store interface and obey the failure switches; erase, put, peek
 * and reads let a test arrange and inspect the contents without them.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/credential_store.hpp"

namespace velandro {

// A credential store in memory, for tests and the headless harness. `fail_reads` and
// `fail_writes` make the store answer as an unreachable one would.
class MemoryCredentialStore final : public CredentialStore {
 public:
  bool fail_reads = false;
  bool fail_writes = false;

  Result<std::optional<SecretText>> read(std::string_view service,
                                         std::string_view account) override {
    std::lock_guard<std::mutex> hold(mutex_);
    // Counted before the failure check, so a refused read still adds one to reads().
    ++reads_;
    if (fail_reads) return HostError::credential;
    auto it = entries_.find({std::string(service), std::string(account)});
    // A missing entry is a success with an empty optional, distinct from HostError::credential.
    if (it == entries_.end()) return std::optional<SecretText>();
    return std::optional<SecretText>(it->second);
  }

  Status<> write(std::string_view service, std::string_view account,
                 std::span<const std::uint8_t> secret) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (fail_writes) return HostError::credential;
    SecretText bytes;
    bytes.append(std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));
    // Overwrites an earlier secret under the same pair; a refused write has returned before this
    // and leaves the old one in place.
    entries_[{std::string(service), std::string(account)}] = std::move(bytes);
    return Unit{};
  }

  // Test handles on the entries.
  void erase(std::string_view service, std::string_view account) {
    std::lock_guard<std::mutex> hold(mutex_);
    entries_.erase({std::string(service), std::string(account)});
  }
  void put(std::string_view service, std::string_view account, std::string_view secret) {
    std::lock_guard<std::mutex> hold(mutex_);
    entries_[{std::string(service), std::string(account)}] = SecretText(secret);
  }
  // Neither adds to the read count nor looks at fail_reads, so a check with peek does not disturb
  // what a test measures.
  std::optional<SecretText> peek(std::string_view service, std::string_view account) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = entries_.find({std::string(service), std::string(account)});
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  int reads() {
    std::lock_guard<std::mutex> hold(mutex_);
    return reads_;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, SecretText> entries_;
  int reads_ = 0;
};

}  // namespace velandro
