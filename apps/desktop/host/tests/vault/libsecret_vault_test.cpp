/*
 * Runs the vault's key storage against a real Secret Service through libsecret, to show that
 * binary keys survive and that a lost or unreachable key is an error instead of a cue to make a
 * new one. One service is shared by the whole first suite, so each fixture wipes the vault's entry
 * on its way out. A restart is replayed by building another Vault over the same credential store
 * and database. The last test runs on a bus without the service.
 */
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <boost/asio/thread_pool.hpp>

#include "../store/store_fixture.hpp"
#include "../support/private_secret_service.hpp"
#include "platform/linux/libsecret_credential_store.hpp"
#include "vault/secret_commands.hpp"

namespace velandro {
namespace {

const std::string kPointer = "velandro.auth.production.pointer";

// The vault over the real Secret Service: gnome-keyring on a bus of this test process's own.
class LibsecretVaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service = new test_support::PrivateSecretService(true); }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }
  LibsecretVaultTest() {
    auto opened = open_store(folder.path());
    if (!opened) throw std::runtime_error("store");
    store = std::move(opened).value();
  }
  void clear_entry() {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // g_str_hash and g_str_equal read up to a terminating zero, so both constants must be
    // zero-terminated. The table has no free functions and owns none of these strings.
    g_hash_table_insert(attributes, const_cast<char*>("service"),
                        const_cast<char*>(kVaultKeyService.data()));
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>(kVaultKeyAccount.data()));
    secret_password_clearv_sync(nullptr, attributes, nullptr, nullptr);
    g_hash_table_unref(attributes);
  }
  std::unique_ptr<Vault> fresh_vault() {
    return std::make_unique<Vault>(credentials, pool.get_executor());
  }
  // The entry is cleared while the service is still up, since the suite deletes it only after the
  // last fixture is gone. Stopping the pool drops queued work, and join waits for what is running
  // before the members go.
  ~LibsecretVaultTest() override {
    clear_entry();
    pool.stop();
    pool.join();
  }

  static test_support::PrivateSecretService* service;
  testing::TempFolder folder;
  std::unique_ptr<Store> store;
  LibsecretCredentialStore credentials;
  boost::asio::thread_pool pool{1};
};
test_support::PrivateSecretService* LibsecretVaultTest::service = nullptr;

TEST_F(LibsecretVaultTest, BinarySecretsRoundTripWithTheirZeroBytes) {
  std::vector<std::uint8_t> secret = {0, 1, 2, 0, 255, 0, 7};
  EXPECT_EQ(*credentials.read("com.velandro.test", "binary"), std::nullopt);
  ASSERT_TRUE(credentials.write("com.velandro.test", "binary", secret).ok());
  auto back = credentials.read("com.velandro.test", "binary");
  ASSERT_TRUE(back.ok() && back->has_value());
  // The zeros at positions 0, 3 and 5 would cut a text-based round trip short, at the very first
  // byte.
  EXPECT_EQ(std::vector<std::uint8_t>((*back)->bytes().begin(), (*back)->bytes().end()), secret);
  // Replacing keeps one entry per service and account.
  std::vector<std::uint8_t> other(32, 9);
  ASSERT_TRUE(credentials.write("com.velandro.test", "binary", other).ok());
  EXPECT_EQ((*credentials.read("com.velandro.test", "binary"))->size(), 32u);
  EXPECT_EQ(*credentials.read("com.velandro.test", "other"), std::nullopt);
}

TEST_F(LibsecretVaultTest, TheVaultKeepsItsKeyInTheKeyringAcrossRestarts) {
  auto vault = fresh_vault();
  ASSERT_TRUE(secret_write(*vault, *store, kPointer, "pointer text").ok());
  auto key = credentials.read(kVaultKeyService, kVaultKeyAccount);
  ASSERT_TRUE(key.ok() && key->has_value());
  EXPECT_EQ((*key)->size(), 32u);

  vault = fresh_vault();  // a restart: the key comes back from the keyring
  auto text = secret_read(*vault, *store, kPointer);
  ASSERT_TRUE(text.ok() && text->has_value());
  EXPECT_EQ((*text)->view(), "pointer text");

  clear_entry();  // the entry lost while a record remains
  vault = fresh_vault();
  // Neither call may replace the missing key: a new one could not open the record still in the
  // table.
  EXPECT_EQ(secret_read(*vault, *store, kPointer).error(), HostError::credential);
  EXPECT_EQ(secret_write(*vault, *store, kPointer, "again").error(), HostError::credential);
  EXPECT_EQ(*credentials.read(kVaultKeyService, kVaultKeyAccount), std::nullopt);
}

class LibsecretWithoutServiceTest : public ::testing::Test {
 protected:
  test_support::PrivateSecretService bus{false};
};

TEST_F(LibsecretWithoutServiceTest, NoSecretServiceIsCredentialAndLeavesNoKeyFile) {
  testing::TempFolder folder;
  auto store = std::move(open_store(folder.path())).value();
  LibsecretCredentialStore credentials;
  boost::asio::thread_pool pool{1};
  Vault vault(credentials, pool.get_executor());
  EXPECT_EQ(credentials.read(kVaultKeyService, kVaultKeyAccount).error(), HostError::credential);
  EXPECT_EQ(secret_write(vault, *store, kPointer, "x").error(), HostError::credential);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    files.push_back(entry.path().filename().string());
  // rfind from position 0 is a starts-with test, so SQLite side files such as velandro.sqlite3-wal
  // pass, while a key written under an unrelated file name fails.
  for (const auto& name : files) EXPECT_EQ(name.rfind("velandro.sqlite3", 0), 0u) << name;
  pool.join();
}

}  // namespace
}  // namespace velandro
