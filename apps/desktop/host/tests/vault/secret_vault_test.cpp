/*
 * Exercises the secret commands end to end: a value is wrapped in a JSON envelope, sealed under a
 * key from the credential store with its key name bound in, and kept as a row in SQLite. The
 * fixture goes around the vault to inspect, damage or forge rows, and swaps the VaultFixture to
 * act out a restart while the database stays. Session values are treated apart, since they may
 * hold only handles that ingest_session has put in place of the real tokens. The closing test
 * blocks a credential read to show that handle lookups go on meanwhile and that secret commands
 * run in turn.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../store/store_fixture.hpp"
#include "../support/command_fixture.hpp"
#include "vault/ingest_session.hpp"
#include "vault/secret_commands.hpp"
#include "vault/secret_key_name.hpp"
#include "vault/vault_cipher.hpp"
#include "vault_fixture.hpp"

namespace velandro {
namespace {

using testing::jwt_with_payload;
using testing::login_reply;

const std::string kPointer = "velandro.auth.production.pointer";
// The 32 hex digits mix lower and upper case on purpose, as the allow list takes both.
const std::string kSession = "velandro.auth.production.session.0123456789abcdef0123456789ABCDEF";

// Makes a record that opens correctly under the given name but can hold a plaintext secret_write
// would not produce. A test can then reach the checks that come after decryption. Both results are
// dereferenced unchecked, so drawing and sealing must succeed.
std::vector<std::uint8_t> seal_record_for_test(const SecretText& key, const std::string& name,
                                               const SecretText& plaintext) {
  auto nonce = draw_nonce();
  return *seal_record(key, *nonce, name, plaintext.bytes());
}

// Real SQLite in a temporary folder, the vault over an in-memory credential store.
class SecretVaultTest : public ::testing::Test {
 protected:
  SecretVaultTest() {
    auto opened = open_store(folder.path());
    if (!opened) throw std::runtime_error("store");
    store = std::move(opened).value();
  }

  // Returns the sealed bytes as stored, without asking the vault. They are copied out because
  // SQLite's column memory lasts only until the statement is stepped, reset or finalized.
  std::optional<std::vector<std::uint8_t>> row(const std::string& key) {
    auto state = store->state().lock();
    auto use = (*state)->db.statement("SELECT encrypted FROM secrets WHERE key=?");
    (void)use->bind_text(1, key);
    if (use->step() != SQLITE_ROW) return std::nullopt;
    auto bytes = use->column_bytes(0);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  void put_row(const std::string& key, const std::vector<std::uint8_t>& bytes) {
    auto state = store->state().lock();
    auto use =
        (*state)->db.statement("INSERT OR REPLACE INTO secrets(key,encrypted) VALUES(?1,?2)");
    (void)use->bind_text(1, key);
    (void)use->bind_blob(2, std::span<const std::uint8_t>(bytes));
    // A failed ASSERT in a helper ends only the helper, so the calling test would run on with the
    // old row.
    ASSERT_TRUE(use->run());
  }
  // Keeps three outcomes apart: a value, nullopt for a key with no row, and a throw for an error,
  // which GoogleTest reports as a failure of the test.
  std::optional<std::string> read(const std::string& key) {
    auto text = secret_read(vault(), *store, key);
    if (!text) throw HostError(text.error());
    if (!*text) return std::nullopt;
    return std::string((*text)->view());
  }
  // A read that succeeds gives -1 cast to HostError, so a comparison with the expected error fails
  // instead of reading an error that is not there.
  HostError read_error(const std::string& key) {
    auto text = secret_read(vault(), *store, key);
    return text.ok() ? static_cast<HostError>(-1) : text.error();
  }
  // Looks the vault up through fixture at each call, so tests that replace the fixture reach the
  // new one. A reference kept across the swap would dangle.
  Vault& vault() { return fixture->vault; }
  // The session text the page writes after a sign-in, holding the host's handles.
  nlohmann::json fresh_session() {
    auto reply = login_reply(jwt_with_payload(R"({"exp":4000000000,"iat":1})"), "real-refresh-7");
    // The real bearer has to be saved first: ingest_session rewrites reply in place, and
    // afterwards access_token holds the handle.
    real_bearer = reply["access_token"];
    if (!ingest_session(vault(), reply).ok()) throw std::runtime_error("ingest");
    return reply;
  }

  // Members are destroyed in reverse order, so the vault goes first, then the store, and the
  // folder last, once the database in it is closed.
  testing::TempFolder folder;
  std::unique_ptr<Store> store;
  // Holds the credential store together with the vault. Replacing it therefore loses both the
  // cached state and the key entry, unless the test puts the key back, while the rows in store
  // remain.
  std::unique_ptr<testing::VaultFixture> fixture = std::make_unique<testing::VaultFixture>();
  std::string real_bearer;
};

TEST_F(SecretVaultTest, APointerRoundTripsAndEachWriteDrawsANewNonce) {
  const std::string text = R"({"current":"0123456789abcdef0123456789abcdef"})";
  ASSERT_TRUE(secret_write(vault(), *store, kPointer, text).ok());
  auto first = row(kPointer);
  ASSERT_TRUE(first);
  const std::string envelope = R"({"view":)" + nlohmann::json(text).dump() + R"(,"tokens":null})";
  // A record is a 12-byte nonce, the ciphertext, as long as the plaintext, and a 16-byte tag. Here
  // text has 46 characters, 52 once quoted and with its four quotes escaped, which makes an
  // envelope of 75 and a row of 103 bytes.
  EXPECT_EQ(first->size(), 12 + 16 + envelope.size());
  EXPECT_EQ(read(kPointer), text);
  ASSERT_TRUE(secret_write(vault(), *store, kPointer, text).ok());
  auto second = row(kPointer);
  // Key, name and text are unchanged, so only a new nonce can make the two rows differ.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(read(kPointer), text);
  EXPECT_EQ(read("velandro.auth.production.session.0123456789abcdef0123456789abcdef-user"),
            std::nullopt);
}

TEST_F(SecretVaultTest, TheKeyIsCreatedOnlyByAWriteIntoAnEmptyTable) {
  EXPECT_FALSE(fixture->credentials.peek(kVaultKeyService, kVaultKeyAccount));
  EXPECT_EQ(read(kPointer), std::nullopt);  // reading creates nothing
  EXPECT_FALSE(fixture->credentials.peek(kVaultKeyService, kVaultKeyAccount));
  ASSERT_TRUE(secret_write(vault(), *store, kPointer, "a").ok());
  auto key = fixture->credentials.peek(kVaultKeyService, kVaultKeyAccount);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);

  // A restart with the entry gone while a record remains: every read and write fails, and no
  // new key is made.
  fixture = std::make_unique<testing::VaultFixture>();
  EXPECT_EQ(read_error(kPointer), HostError::credential);
  EXPECT_EQ(secret_write(vault(), *store, kPointer, "b").error(), HostError::credential);
  EXPECT_FALSE(fixture->credentials.peek(kVaultKeyService, kVaultKeyAccount));
  // Once the page removed everything, the next write makes a key again.
  ASSERT_TRUE(secret_remove(vault(), *store, kPointer).ok());
  ASSERT_TRUE(secret_write(vault(), *store, kPointer, "c").ok());
  EXPECT_EQ(read(kPointer), "c");
}

TEST_F(SecretVaultTest, ARotatedOrWrongLengthOrUnreachableKeyIsCredential) {
  ASSERT_TRUE(secret_write(vault(), *store, kPointer, "a").ok());
  // The rotated key has the right length and fails only when it is tried on the record; 31 and 33
  // bytes are refused for their length. The caller sees the same error for all of them.
  const std::vector<std::pair<const char*, std::string>> keys = {
      {"rotated", std::string(32, '\x07')},
      {"short", std::string(31, 'k')},
      {"long", std::string(33, 'k')}};
  for (const auto& [name, secret] : keys) {
    fixture = std::make_unique<testing::VaultFixture>();
    fixture->credentials.put(kVaultKeyService, kVaultKeyAccount, secret);
    EXPECT_EQ(read_error(kPointer), HostError::credential) << name;
  }
  fixture = std::make_unique<testing::VaultFixture>();
  fixture->credentials.fail_reads = true;
  EXPECT_EQ(read_error(kPointer), HostError::credential);
  ASSERT_TRUE(secret_remove(vault(), *store, kPointer).ok());  // needs no key
  fixture->credentials.fail_reads = false;
  fixture->credentials.fail_writes = true;
  // The table is empty again, so this write has to create a key. When the key cannot be saved, no
  // row may be left behind, as nothing could open it after a restart.
  EXPECT_EQ(secret_write(vault(), *store, kPointer, "x").error(), HostError::credential);
  EXPECT_FALSE(row(kPointer));
}

TEST_F(SecretVaultTest, ATamperedRecordIsRefused) {
  ASSERT_TRUE(secret_write(vault(), *store, kPointer, "some text").ok());
  const auto good = *row(kPointer);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
  };
  // Index 0 lies in the nonce, 14 is the third ciphertext byte after the 12-byte nonce, and the
  // last byte belongs to the tag. Eleven bytes do not even fill a nonce, and 27 is one less than
  // 12 + 16 = 28, the size of a record with an empty plaintext.
  const std::vector<Case> cases = {
      {"nonce", [](auto& r) { r[0] ^= 1; }},
      {"ciphertext", [](auto& r) { r[14] ^= 1; }},
      {"tag", [](auto& r) { r.back() ^= 1; }},
      {"cut to 11 bytes", [](auto& r) { r.resize(11); }},
      {"cut to 27 bytes", [](auto& r) { r.resize(27); }},
  };
  for (const auto& c : cases) {
    // Each case starts from a new copy, so one change cannot hide behind an earlier one.
    auto bad = good;
    c.change(bad);
    put_row(kPointer, bad);
    EXPECT_EQ(read_error(kPointer), HostError::credential) << c.name;
  }
  // The same record under another key name fails: the name is bound in.
  put_row(kPointer, good);
  // Putting the untouched bytes back makes the read work again, which shows that the refusals came
  // from the changes and not from put_row.
  EXPECT_EQ(read(kPointer), "some text");
  const std::string other = kSession + "-user";
  put_row(other, good);
  EXPECT_EQ(read_error(other), HostError::credential);
}

TEST_F(SecretVaultTest, KeyNamesFollowTheAllowList) {
  const std::string hex32 = "0123456789abcdef0123456789abcdef";
  const std::string base = "velandro.auth.production.session.";
  // Only the bare name with exactly 32 hex digits is a session; the suffixed names are of the
  // other kind and hold no tokens. A flow id has 8 to 64 letters, digits, underscores or hyphens,
  // so 7, 65, an empty id and a dot are refused.
  const std::vector<std::pair<std::string, std::optional<SecretKeyKind>>> cases = {
      {kPointer, SecretKeyKind::other},
      {base + hex32, SecretKeyKind::session},
      {base + "0123456789ABCDEF0123456789ABCDEF", SecretKeyKind::session},
      {base + hex32.substr(1), std::nullopt},
      {base + hex32 + "0", std::nullopt},
      {base + "0123456789abcdef0123456789abcdeg", std::nullopt},
      {base + hex32 + "-user", SecretKeyKind::other},
      {base + hex32 + "-code-verifier", SecretKeyKind::other},
      {base + hex32 + "-flows-code-verifier", SecretKeyKind::other},
      {base + hex32 + "-flow-abcdefgh-code-verifier", SecretKeyKind::other},
      {base + hex32 + "-flow-" + std::string(64, 'Z') + "-code-verifier", SecretKeyKind::other},
      {base + hex32 + "-flow-A_b-c9d0-code-verifier", SecretKeyKind::other},
      {base + hex32 + "-flow-abcdefg-code-verifier", std::nullopt},
      {base + hex32 + "-flow-" + std::string(65, 'z') + "-code-verifier", std::nullopt},
      {base + hex32 + "-flow-abcd.efgh-code-verifier", std::nullopt},
      {base + hex32 + "-flow--code-verifier", std::nullopt},
      {base + hex32 + "-users", std::nullopt},
      {"velandro.auth.development.pointer", std::nullopt},
      {kPointer + "x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(check_secret_key(name), kind) << name;
  // A name off the list is invalid for reading, writing and removing alike, and not merely absent.
  EXPECT_EQ(read_error("velandro.auth.development.pointer"), HostError::invalid);
  EXPECT_EQ(secret_write(vault(), *store, "x", "v").error(), HostError::invalid);
  EXPECT_EQ(secret_remove(vault(), *store, "x").error(), HostError::invalid);
}

TEST_F(SecretVaultTest, ValuesAreLimitedTo524288Bytes) {
  // The limit counts the value as passed in, not what is stored: this largest value becomes a row
  // of 524,341 bytes, with 25 for the envelope around it and 28 for nonce and tag.
  ASSERT_TRUE(secret_write(vault(), *store, kPointer, std::string(524'288, 'a')).ok());
  EXPECT_EQ(read(kPointer)->size(), 524'288u);
  EXPECT_EQ(secret_write(vault(), *store, kPointer, std::string(524'289, 'a')).error(),
            HostError::invalid);
}

TEST_F(SecretVaultTest, ASessionKeyStoresOnlySessionsTheHostMinted) {
  struct Case {
    const char* name;
    std::string value;
    HostError kind;
  };
  auto session = fresh_session();
  // Text that does not parse is invalid, while JSON without a known pair of handles is credential.
  // The last case shows that one genuine handle is not enough: both must belong to the same
  // ingested entry.
  const std::vector<Case> cases = {
      {"not json", "{", HostError::invalid},
      {"json without the strings", R"({"user":1})", HostError::credential},
      {"empty handle", R"({"access_token":"","refresh_token":"x"})", HostError::credential},
      {"unminted handles",
       R"({"access_token":"eyJ0eXAiOiJsb2NhbCJ9.e30.AAAA","refresh_token":"x"})",
       HostError::credential},
      {"the access handle with another refresh handle",
       nlohmann::json{{"access_token", session["access_token"]}, {"refresh_token", "x"}}.dump(),
       HostError::credential},
  };
  for (const auto& c : cases) {
    auto written = secret_write(vault(), *store, kSession, c.value);
    ASSERT_FALSE(written.ok()) << c.name;
    EXPECT_EQ(written.error(), c.kind) << c.name;
  }
  // None of the refused values may have reached the table.
  EXPECT_FALSE(row(kSession));

  ASSERT_TRUE(secret_write(vault(), *store, kSession, session.dump()).ok());
  EXPECT_EQ(read(kSession), session.dump());
  // The binding adopted the ingested entry: one entry, bound to the key.
  {
    // The inner block gives the vault's lock back before the next secret_write.
    auto state = vault().state().lock();
    ASSERT_EQ((*state)->sessions.size(), 1u);
    EXPECT_EQ((*state)->sessions.entries()[0].bound_key, kSession);
  }
  // A handle bound to one session key cannot be stored under another.
  const std::string other = "velandro.auth.production.session.ffffffffffffffffffffffffffffffff";
  EXPECT_EQ(secret_write(vault(), *store, other, session.dump()).error(), HostError::credential);
}

TEST_F(SecretVaultTest, ASessionSurvivesARestartAndRemovalUnbindsIt) {
  auto session = fresh_session();
  const std::string handle = session["access_token"];
  ASSERT_TRUE(secret_write(vault(), *store, kSession, session.dump()).ok());
  // Taken before the fixture is replaced, because the old credential store goes away with it.
  auto key = fixture->credentials.peek(kVaultKeyService, kVaultKeyAccount);

  // A new process: empty cache, the same credential entry and database.
  fixture = std::make_unique<testing::VaultFixture>();
  fixture->credentials.put(kVaultKeyService, kVaultKeyAccount, key->view());
  // The handle means nothing to the new vault until the session record is read. The read just
  // below restores the tokens to memory, so the order of these calls is the point of the test.
  EXPECT_EQ(access_token_for(vault(), handle).error(), HostError::credential);
  EXPECT_EQ(read(kSession), session.dump());
  auto real = access_token_for(vault(), handle);
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(real->view(), real_bearer);

  ASSERT_TRUE(secret_remove(vault(), *store, kSession).ok());
  // Removal has to drop the tokens in memory as well as the row, or the handle would go on working
  // until the next restart.
  EXPECT_EQ(access_token_for(vault(), handle).error(), HostError::credential);
  EXPECT_EQ(read(kSession), std::nullopt);
  ASSERT_TRUE(secret_remove(vault(), *store, kSession).ok());  // never written: still null
}

TEST_F(SecretVaultTest, TokensMustMatchTheKindOfKey) {
  auto session = fresh_session();
  ASSERT_TRUE(secret_write(vault(), *store, kSession, session.dump()).ok());
  ASSERT_TRUE(secret_write(vault(), *store, kPointer, "p").ok());
  // A session record moved under a name of the other kind fails, and the reverse.
  put_row(kPointer, *row(kSession));
  EXPECT_EQ(read_error(kPointer), HostError::credential);  // the name is bound in as well
  auto key = *fixture->credentials.peek(kVaultKeyService, kVaultKeyAccount);
  const std::string user_key = kSession + "-user";
  // This record is sealed under the very name it is stored at, so it decrypts, and the refusal can
  // come only from finding tokens under a key that is not a session.
  SecretText plaintext(
      R"({"view":"v","tokens":{"bearer":"b","refresh":"r","access_handle":"a","refresh_handle":"h"}})");
  auto record = seal_record_for_test(key, user_key, plaintext);
  put_row(user_key, record);
  EXPECT_EQ(read_error(user_key), HostError::credential);
  // The reverse case: a session key whose envelope decrypts but carries no tokens.
  auto without = seal_record_for_test(key, kSession, SecretText(R"({"view":"v","tokens":null})"));
  put_row(kSession, without);
  EXPECT_EQ(read_error(kSession), HostError::credential);
  // Without a tokens member the plaintext is not an envelope at all, which is reported as invalid
  // and not as credential.
  auto not_envelope = seal_record_for_test(key, kPointer, SecretText(R"({"view":"v"})"));
  put_row(kPointer, not_envelope);
  EXPECT_EQ(read_error(kPointer), HostError::invalid);
}

TEST_F(SecretVaultTest, NoSecretIsReadableInTheDatabaseFile) {
  auto session = fresh_session();
  ASSERT_TRUE(secret_write(vault(), *store, kSession, session.dump()).ok());
  ASSERT_TRUE(secret_write(vault(), *store, kPointer, "pointer-plaintext-marker").ok());
  // Closing the database comes before the files are read. From here on the store pointer is null,
  // so row, put_row and read can no longer be used.
  store.reset();  // everything reaches the files
  std::string bytes;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    std::ifstream in(entry.path(), std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), {});
  }
  // Guards against an empty pass: a search through no bytes would find no secret either.
  ASSERT_FALSE(bytes.empty());
  auto key = *fixture->credentials.peek(kVaultKeyService, kVaultKeyAccount);
  // The handle and the vault key are searched for along with the real tokens. The handle is part
  // of the sealed view, and the key belongs in the credential store alone.
  for (const std::string& secret :
       {real_bearer, std::string("real-refresh-7"), std::string("pointer-plaintext-marker"),
        session["access_token"].get<std::string>(), std::string(key.view())})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
}

TEST_F(SecretVaultTest, TheCommandsAnswerThroughTheDispatcher) {
  HostApp app;
  Runtime runtime;
  app.runtime = &runtime;
  // The app gets plain pointers and owns none of these objects, so they must outlive its commands.
  app.store = store.get();
  app.vault = &vault();
  EXPECT_EQ(test_support::call(app, "secret_read", {{"key", kPointer}}),
            test_support::ok_value(nullptr));
  EXPECT_EQ(test_support::call(app, "secret_write", {{"key", kPointer}, {"value", "v1"}}),
            test_support::ok_value(nullptr));
  EXPECT_EQ(test_support::call(app, "secret_read", {{"key", kPointer}}),
            test_support::ok_value("v1"));
  EXPECT_EQ(test_support::call(app, "secret_remove", {{"key", kPointer}}),
            test_support::ok_value(nullptr));
  EXPECT_EQ(test_support::call(app, "secret_read", {{"key", "nope"}}),
            test_support::failed("invalid"));
  // The value argument is left out; the test asks only that the reply carries a message, not for
  // its wording.
  auto refused = test_support::call(app, "secret_write", {{"key", kPointer}});
  EXPECT_TRUE(refused.contains("message"));
  runtime.shutdown();
}

}  // namespace
}  // namespace velandro

namespace velandro {
namespace {

// A credential store that holds every read until released, as an unlock prompt would.
class PromptingCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<SecretText>> read(std::string_view, std::string_view) override {
    std::unique_lock<std::mutex> hold(mutex_);
    // Counts reads that have begun and is not lowered again, so it tells how many calls ever
    // reached the store.
    ++waiting_;
    changed_.notify_all();
    // Waiting gives the mutex up, which lets release and waiting get in. The predicate covers a
    // release that came before the read as well as spurious wakeups.
    changed_.wait(hold, [&] { return released_; });
    // An empty result means no key is stored, so the first write goes on to make one.
    return std::optional<SecretText>();
  }
  // Reports success but keeps nothing, so a later command has to find the key in the vault's own
  // memory.
  Status<> write(std::string_view, std::string_view, std::span<const std::uint8_t>) override {
    return Unit{};
  }
  bool wait_for_prompt() {
    std::unique_lock<std::mutex> hold(mutex_);
    // The five-second limit turns a read that never comes into a failed assertion instead of a
    // hang.
    return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return waiting_ > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> hold(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int waiting() {
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_;
  }

 private:
  // Guards both the counter and the flag, which the test thread and the blocking threads share.
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool released_ = false;
};

TEST(SecretQueueTest, AWaitingCredentialStoreHoldsNoLockTheHandleLookupsNeed) {
  testing::TempFolder folder;
  auto store = std::move(open_store(folder.path())).value();
  PromptingCredentialStore credentials;
  Runtime runtime;
  Vault vault(credentials, runtime.blocking_executor());
  auto session = login_reply(jwt_with_payload(R"({"exp":9,"iat":1})"), "real-refresh");
  ASSERT_TRUE(ingest_session(vault, session).ok());
  HostApp app;
  app.runtime = &runtime;
  app.store = store.get();
  app.vault = &vault;
  Dispatcher dispatcher(command_table(), app);
  auto first = std::make_shared<test_support::RecordingReply>();
  auto second = std::make_shared<test_support::RecordingReply>();
  dispatcher.dispatch("secret_write", {{"key", kPointer}, {"value", "a"}}, first, nullptr);
  // The second command may be sent only once the first is inside the store, or the test would not
  // show which of them holds the turn.
  ASSERT_TRUE(credentials.wait_for_prompt());
  dispatcher.dispatch("secret_read", {{"key", kPointer}}, second, nullptr);

  // While the first secret command waits on the store, the lookups of the main thread and the
  // gate answer at once, and the second secret command waits its turn without a thread.
  const auto started = std::chrono::steady_clock::now();
  // These lookups run on the test thread, and release comes after them. A lock held during the
  // prompt would therefore block the loop for good, not just slow it down.
  for (int i = 0; i < 100; ++i)
    EXPECT_TRUE(access_token_for(vault, session["access_token"].get<std::string>()).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  // One read begun and no second reply: the later command is queued ahead of the credential store,
  // not blocked within it.
  EXPECT_EQ(credentials.waiting(), 1);
  EXPECT_EQ(second->count(), 0);

  credentials.release();
  EXPECT_EQ(first->wait(), test_support::ok_value(nullptr));
  // Reading back the first command's value shows that the two ran in the order they were
  // dispatched.
  EXPECT_EQ(second->wait(), test_support::ok_value("a"));
  // Shut down while the vault, store and app still exist, since the runtime's work refers to them.
  runtime.shutdown();
}

}  // namespace
}  // namespace velandro
