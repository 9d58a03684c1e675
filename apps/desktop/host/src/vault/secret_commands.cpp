/*
 * Keeps secrets as encrypted rows in the store's secrets table, under one key that is held in the
 * credential store and cached in the vault. Each command reads its arguments, then posts its work
 * to the vault's queue, where the secret operation checks the name, runs and settles the reply. A
 * session key differs from the others: its record also carries the real tokens, and reading or
 * writing it binds that session in the cache. The database helpers each take and release the store
 * lock themselves.
 */
#include "vault/secret_commands.hpp"

#include <openssl/rand.h>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "platform/credential_store.hpp"
#include "vault/envelope.hpp"
#include "vault/secret_key_name.hpp"
#include "vault/session_handles.hpp"
#include "vault/vault_cipher.hpp"

namespace velandro {
namespace {

constexpr std::string_view kRead = "SELECT encrypted FROM secrets WHERE key=?";
constexpr std::string_view kIsEmpty = "SELECT NOT EXISTS(SELECT 1 FROM secrets)";
constexpr std::string_view kWrite = "INSERT OR REPLACE INTO secrets(key,encrypted) VALUES(?1,?2)";
constexpr std::string_view kRemove = "DELETE FROM secrets WHERE key=?";

// The record under `key`; nothing when there is none.
Result<std::optional<std::vector<std::uint8_t>>> read_record(Store& store, std::string_view key) {
  auto state = store.state().lock();
  if (!state) return HostError::storage;
  auto use = (*state)->db.statement(kRead);
  if (!use || !use->bind_text(1, key)) return HostError::storage;
  int step = use->step();
  if (step == SQLITE_DONE) return std::optional<std::vector<std::uint8_t>>();
  if (step != SQLITE_ROW) return HostError::storage;
  // The column's memory belongs to the SQLite statement and does not outlast it, so the bytes are
  // copied while the statement and lock are held.
  auto bytes = use->column_bytes(0);
  return std::optional<std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The query yields one row even for an empty table, holding 1 when there are no records and 0
// otherwise, so a step without a row is a failure.
Result<bool> table_is_empty(Store& store) {
  auto state = store.state().lock();
  if (!state) return HostError::storage;
  auto use = (*state)->db.statement(kIsEmpty);
  if (!use || use->step() != SQLITE_ROW) return HostError::storage;
  return use->column_int(0) != 0;
}

Status<> write_record(Store& store, std::string_view key, std::span<const std::uint8_t> record) {
  auto state = store.state().lock();
  if (!state) return HostError::storage;
  auto use = (*state)->db.statement(kWrite);
  if (!use || !use->bind_text(1, key) || !use->bind_blob(2, record) || !use->run())
    return HostError::storage;
  return Unit{};
}

Status<> remove_record(Store& store, std::string_view key) {
  auto state = store.state().lock();
  if (!state) return HostError::storage;
  auto use = (*state)->db.statement(kRemove);
  if (!use || !use->bind_text(1, key) || !use->run()) return HostError::storage;
  return Unit{};
}

Status<> remember_bound(Vault& vault, Tokens tokens, std::string_view key) {
  auto state = vault.state().lock();
  if (!state) return HostError::credential;
  return (*state)->sessions.remember(std::move(tokens), std::string(key));
}

// The Tokens of the host-minted session the page's session text names.
Result<Tokens> minted_session_of(Vault& vault, std::string_view key, std::string_view value) {
  auto json = nlohmann::json::parse(value, nullptr, false);
  if (json.is_discarded()) return HostError::invalid;
  if (!json.is_object()) return HostError::credential;
  auto access = json.find("access_token");
  auto refresh = json.find("refresh_token");
  if (access == json.end() || !access->is_string() || access->get_ref<std::string&>().empty() ||
      refresh == json.end() || !refresh->is_string() || refresh->get_ref<std::string&>().empty())
    return HostError::credential;
  auto state = vault.state().lock();
  if (!state) return HostError::credential;
  // An entry bound to another key name does not match, so a session bound to one key cannot be
  // written under a second. The Tokens are copied out under the lock, since the pointer leads into
  // the cache and later changes can invalidate it.
  const CachedSession* found = (*state)->sessions.find(access->get_ref<std::string&>(),
                                                       refresh->get_ref<std::string&>(), key);
  if (found == nullptr) return HostError::credential;
  return found->tokens;
}

template <class Body>
void on_secret_queue(CommandCall call, Body body) {
  HostApp* app = call.app;
  if (app == nullptr || app->vault == nullptr || app->store == nullptr)
    return call.reply.reject(HostError::storage);
  // The shared pointer keeps the call and its reply alive until the queued body runs. The null
  // checks come before this move, while the call can still answer.
  auto shared = std::make_shared<CommandCall>(std::move(call));
  boost::asio::post(app->vault->secret_commands(), [shared, body = std::move(body)]() mutable {
    body(*shared->app->vault, *shared->app->store, shared->reply);
  });
}

}  // namespace

Result<SecretText> vault_key(Vault& vault, bool may_create) {
  {
    auto state = vault.state().lock();
    if (!state) return HostError::credential;
    if ((*state)->key) return *(*state)->key;
  }
  // Only the queue covers the gap between this read and the write below: two callers at once could
  // each find no entry and create different keys.
  auto stored = vault.credentials().read(kVaultKeyService, kVaultKeyAccount);
  if (!stored) return HostError::credential;
  SecretText key;
  if (*stored) {
    if ((*stored)->size() != kVaultKeyBytes) return HostError::credential;
    key = std::move(**stored);
  } else {
    if (!may_create) return HostError::credential;
    // The random bytes go into reserved space, and the length is set only once they have all been
    // drawn.
    key.reserve(kVaultKeyBytes);
    if (RAND_priv_bytes(reinterpret_cast<unsigned char*>(key.data()),
                        static_cast<int>(kVaultKeyBytes)) != 1)
      return HostError::credential;  // no key is stored from a failed source
    key.resize_within_capacity(kVaultKeyBytes);
    // Stored before it is cached or returned, so no record is sealed under a key that exists only
    // in memory.
    if (!vault.credentials().write(kVaultKeyService, kVaultKeyAccount, key.bytes()))
      return HostError::credential;  // the new key is zeroed on release
  }
  auto state = vault.state().lock();
  if (!state) return HostError::credential;
  (*state)->key = key;
  return key;
}

Result<std::optional<SecretText>> secret_read(Vault& vault, Store& store, std::string_view key) {
  auto kind = check_secret_key(key);
  if (!kind) return HostError::invalid;
  if (vault.state().poisoned()) return HostError::credential;
  auto record = read_record(store, key);
  if (!record) return record.error();
  if (!*record) return std::optional<SecretText>();
  if ((*record)->size() < kNonceBytes) return HostError::credential;
  // A record exists at this point, so a missing key is an error: a new one could not open it.
  auto cipher_key = vault_key(vault, false);
  if (!cipher_key) return cipher_key.error();
  auto plaintext = open_record(*cipher_key, key, **record);
  if (!plaintext) return HostError::credential;
  auto envelope = parse_envelope(*plaintext);
  if (!envelope) return HostError::invalid;
  const bool session = *kind == SecretKeyKind::session;
  // Tokens must be present for a session key and absent for the others; a mismatch either way is
  // refused.
  if (session != envelope->tokens.has_value()) return HostError::credential;
  // Reading brings a session back after a restart: its tokens are cached so that the handles
  // resolve again. If the cache is full of bound sessions, the read fails instead of returning a
  // view whose handles lead nowhere.
  if (session) {
    auto remembered = remember_bound(vault, std::move(*envelope->tokens), key);
    if (!remembered) return remembered.error();
  }
  return std::optional<SecretText>(std::move(envelope->view));
}

Status<> secret_write(Vault& vault, Store& store, std::string_view key, std::string_view value) {
  auto kind = check_secret_key(key);
  if (!kind) return HostError::invalid;
  if (value.size() > kSecretValueLimit) return HostError::invalid;
  if (vault.state().poisoned()) return HostError::credential;
  std::optional<Tokens> tokens;
  if (*kind == SecretKeyKind::session) {
    auto minted = minted_session_of(vault, key, value);
    if (!minted) return minted.error();
    tokens = std::move(minted).value();
  }
  SecretText plaintext = envelope_text(value, tokens ? &*tokens : nullptr);
  auto nonce = draw_nonce();
  if (!nonce) return HostError::credential;
  // A key may be created only while there are no records. Once there are some, a missing key is an
  // error, since a new key would leave them unreadable.
  auto empty = table_is_empty(store);
  if (!empty) return empty.error();
  auto cipher_key = vault_key(vault, *empty);
  if (!cipher_key) return cipher_key.error();
  auto record = seal_record(*cipher_key, *nonce, key, plaintext.bytes());
  if (!record) return HostError::credential;
  if (auto written = write_record(store, key, *record); !written) return written.error();
  // The session found above has the same access handle, so remembering it again replaces that
  // entry with a bound one. This waits until the record is stored.
  if (tokens) return remember_bound(vault, std::move(*tokens), key);
  return Unit{};
}

Status<> secret_remove(Vault& vault, Store& store, std::string_view key) {
  if (!check_secret_key(key)) return HostError::invalid;
  {
    // The cached session goes first. If the delete then fails, the record remains and a later read
    // caches the session again.
    auto state = vault.state().lock();
    if (!state) return HostError::credential;
    (*state)->sessions.drop_bound(key);
  }
  return remove_record(store, key);
}

void secret_read_command(CommandCall call) {
  Args args = call.read();
  auto key = args.string("key");
  if (!key) return call.reply.refuse(key.error().message);
  on_secret_queue(std::move(call), [key = *key](Vault& vault, Store& store, CallReply& reply) {
    // An error rejects, a missing record resolves to null, and a stored text resolves to itself,
    // so an empty text stays distinct from no record.
    auto text = secret_read(vault, store, key);
    if (!text) return reply.reject(text.error());
    if (!*text) return reply.resolve(nullptr);
    std::string answer((*text)->view());
    reply.resolve(std::move(answer));
  });
}

void secret_write_command(CommandCall call) {
  Args args = call.read();
  auto key = args.string("key");
  if (!key) return call.reply.refuse(key.error().message);
  auto value = args.string("value");
  if (!value) return call.reply.refuse(value.error().message);
  on_secret_queue(std::move(call), [key = *key, value = SecretText(*value)](
                                       Vault& vault, Store& store, CallReply& reply) {
    reply.settle(secret_write(vault, store, key, value.view()));
  });
}

void secret_remove_command(CommandCall call) {
  Args args = call.read();
  auto key = args.string("key");
  if (!key) return call.reply.refuse(key.error().message);
  on_secret_queue(std::move(call), [key = *key](Vault& vault, Store& store, CallReply& reply) {
    reply.settle(secret_remove(vault, store, key));
  });
}

}  // namespace velandro
