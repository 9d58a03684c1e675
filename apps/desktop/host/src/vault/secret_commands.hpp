#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "common/result.hpp"
#include "common/secret_text.hpp"
#include "store/store.hpp"
#include "vault/vault.hpp"

namespace velandro {

inline constexpr std::string_view kVaultKeyService = "com.velandro.desktop";
inline constexpr std::string_view kVaultKeyAccount = "vault-aes256-v1";
inline constexpr std::size_t kSecretValueLimit = 524'288;

// The vault key: cached, else read from the credential store, else (only when `may_create`)
// 32 fresh random bytes stored there first. "credential" for a missing entry that may not be
// created, a secret of another length, a key that cannot be stored, any store failure. Runs on
// the secret commands' queue; the Vault lock is taken only to read or fill the cache.
Result<SecretText> vault_key(Vault& vault, bool may_create);

// The three secret operations, run one after another on the vault's queue. Lock order is
// always Vault then Store; neither is held across a credential-store call, and the Store lock
// only around each statement.
Result<std::optional<SecretText>> secret_read(Vault& vault, Store& store, std::string_view key);
Status<> secret_write(Vault& vault, Store& store, std::string_view key, std::string_view value);
Status<> secret_remove(Vault& vault, Store& store, std::string_view key);

// secret_read {key}, secret_write {key, value}, secret_remove {key} (tasks).
void secret_read_command(CommandCall call);
void secret_write_command(CommandCall call);
void secret_remove_command(CommandCall call);

}  // namespace velandro
