/*
 * Follows a login reply through the vault: ingest_session swaps the real tokens for handles inside
 * the reply itself, and access_token_for and refresh_token_for turn those handles back into the
 * tokens. The remaining tests cover the session cache behind that exchange (its limit, bindings
 * and removals), the JSON text of a token set and the buffer that holds secret text. Vault tests
 * reach the cache through the lock on the vault's state, while the binding test drives a cache of
 * its own.
 */
#include "vault/session_handles.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "vault/ingest_session.hpp"
#include "vault_fixture.hpp"

namespace velandro {
namespace {

using testing::b64url;
using testing::jwt_with_payload;
using testing::login_reply;

// Appending keeps GCC's -O3 string-concatenation false positive (-Wrestrict) away.
std::string tagged(std::string_view prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

// Decodes the text between the first two dots. With a single dot, find gives npos and substr
// clamps the count, so the rest of the string is taken. A failed decode yields a marker text, so
// the comparison fails readably instead of reading an empty optional.
std::string middle_part_text(const std::string& handle) {
  auto first = handle.find('.');
  auto second = handle.find('.', first + 1);
  auto bytes = base64url_decode_strict(handle.substr(first + 1, second - first - 1));
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<undecodable>";
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own vault
// and no sessions left by another.
class SessionHandlesTest : public ::testing::Test {
 protected:
  testing::VaultFixture fixture;
  Vault& vault = fixture.vault;
  // The guard is a temporary: the lock is held until the size has been read and is released when
  // the statement ends.
  std::size_t cache_size() { return (*vault.state().lock())->sessions.size(); }
};

TEST_F(SessionHandlesTest, ALoginReplyReachesThePageWithHandlesAndWithoutProviderTokens) {
  // The payload puts iat first and carries a sub, so the check on the handle's middle part below
  // shows that only exp and iat are kept, with exp first.
  const std::string access = jwt_with_payload(R"({"iat":1700000000,"sub":"u1","exp":1700003600})");
  auto reply = login_reply(access, "r-token-1");
  reply["provider_token"] = "google-access";
  reply["provider_refresh_token"] = "google-refresh";
  // ingest_session rewrites the reply in place, so the untouched fields can only be compared
  // against a copy taken beforehand.
  const auto before = reply;

  ASSERT_TRUE(ingest_session(vault, reply).ok());

  const std::string handle = reply["access_token"];
  EXPECT_EQ(handle.rfind("eyJ0eXAiOiJsb2NhbCJ9.", 0), 0u);
  EXPECT_EQ(middle_part_text(handle), R"({"exp":1700003600,"iat":1700000000})");
  auto last = handle.substr(handle.rfind('.') + 1);
  // 16 bytes are 128 bits; at 6 bits per character that takes 22 characters without padding.
  ASSERT_EQ(last.size(), 22u);
  auto random = base64url_decode_strict(last);
  ASSERT_TRUE(random && random->size() == 16);
  // The random bytes follow the version 4 UUID layout: the high half of byte 6 is 4, and the top
  // two bits of byte 8 are binary 10, which is 2.
  EXPECT_EQ((*random)[6] >> 4, 4);
  EXPECT_EQ((*random)[8] >> 6, 2);
  // The refresh handle is a version 4 UUID in text form; [89ab] are the hex digits whose top two
  // bits are 10.
  EXPECT_TRUE(std::regex_match(reply["refresh_token"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                          "[0-9a-f]{12}")));
  EXPECT_FALSE(reply.contains("provider_token"));
  EXPECT_FALSE(reply.contains("provider_refresh_token"));
  for (const char* kept : {"token_type", "expires_in", "user"})
    EXPECT_EQ(reply[kept], before[kept]);
  EXPECT_EQ(reply.size(), before.size() - 2);

  auto real = access_token_for(vault, handle);
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(real->view(), access);
  auto real_refresh = refresh_token_for(vault, reply["refresh_token"].get<std::string>());
  ASSERT_TRUE(real_refresh.ok());
  EXPECT_EQ(real_refresh->view(), "r-token-1");
}

TEST_F(SessionHandlesTest, AReplyWithoutTokensPassesWithOnlyTheProviderTokensRemoved) {
  // A provider token is stripped even when the reply holds no session tokens.
  nlohmann::json user = {{"id", "u1"}, {"email", "a@b.c"}, {"provider_token", "x"}};
  ASSERT_TRUE(ingest_session(vault, user).ok());
  EXPECT_EQ(user, (nlohmann::json{{"id", "u1"}, {"email", "a@b.c"}}));
  nlohmann::json not_object = nlohmann::json::array({1, 2});
  ASSERT_TRUE(ingest_session(vault, not_object).ok());
  EXPECT_EQ(not_object, nlohmann::json::array({1, 2}));
  // With neither token a string, the reply counts as one without a session and passes. Once the
  // access token is a string, a refresh token of the wrong type is an error, as in the cases
  // below.
  nlohmann::json numbers = {{"access_token", 5}, {"refresh_token", nullptr}};
  ASSERT_TRUE(ingest_session(vault, numbers).ok());
  EXPECT_EQ(cache_size(), 0u);
}

TEST_F(SessionHandlesTest, MalformedSessionRepliesFailWithTheirKindAndStoreNothing) {
  const std::string good = jwt_with_payload(R"({"exp":10,"iat":5})");
  struct Case {
    const char* name;
    nlohmann::json reply;
    HostError kind;
  };
  // Only a payload that decodes but does not parse as JSON gives invalid; the other defects give
  // credential. The 2^64 case is one above the largest unsigned 64-bit value, so the JSON library
  // reads it as a floating-point number, not an integer.
  const std::vector<Case> cases = {
      {"access only", {{"access_token", good}}, HostError::credential},
      {"refresh only", {{"refresh_token", "r"}}, HostError::credential},
      {"refresh not a string",
       {{"access_token", good}, {"refresh_token", 7}},
       HostError::credential},
      {"empty access", {{"access_token", ""}, {"refresh_token", "r"}}, HostError::credential},
      {"empty refresh", {{"access_token", good}, {"refresh_token", ""}}, HostError::credential},
      {"no dot", {{"access_token", "abcdef"}, {"refresh_token", "r"}}, HostError::credential},
      {"padded payload",
       {{"access_token", "h." + b64url(R"({"exp":1,"iat":1})") + "=.s"}, {"refresh_token", "r"}},
       HostError::credential},
      {"not base64url",
       {{"access_token", "h.e30+.s"}, {"refresh_token", "r"}},
       HostError::credential},
      {"payload not json",
       {{"access_token", jwt_with_payload("not json")}, {"refresh_token", "r"}},
       HostError::invalid},
      {"payload not object",
       {{"access_token", jwt_with_payload("[1,2]")}, {"refresh_token", "r"}},
       HostError::credential},
      {"exp fractional",
       {{"access_token", jwt_with_payload(R"({"exp":1.5,"iat":1})")}, {"refresh_token", "r"}},
       HostError::credential},
      {"exp negative",
       {{"access_token", jwt_with_payload(R"({"exp":-1,"iat":1})")}, {"refresh_token", "r"}},
       HostError::credential},
      {"exp 2^64",
       {{"access_token", jwt_with_payload(R"({"exp":18446744073709551616,"iat":1})")},
        {"refresh_token", "r"}},
       HostError::credential},
      {"iat missing",
       {{"access_token", jwt_with_payload(R"({"exp":1})")}, {"refresh_token", "r"}},
       HostError::credential},
      {"iat text",
       {{"access_token", jwt_with_payload(R"({"exp":1,"iat":"1"})")}, {"refresh_token", "r"}},
       HostError::credential},
  };
  // Each case is copied because ingest_session needs a reply it may modify and the table is const.
  for (auto c : cases) {
    auto result = ingest_session(vault, c.reply);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.kind) << c.name;
  }
  EXPECT_EQ(cache_size(), 0u);
  // The largest 64-bit values and a payload without a third part still pass.
  auto edge = login_reply("h." + b64url(R"({"exp":18446744073709551615,"iat":0})"), "r");
  ASSERT_TRUE(ingest_session(vault, edge).ok());
  // The exact digits matter: passing through a double would round this value up to
  // 18446744073709551616.
  EXPECT_EQ(middle_part_text(edge["access_token"]), R"({"exp":18446744073709551615,"iat":0})");
}

// Sessions are not merged by their real tokens. Each ingest makes new handles and its own cache
// entry, so the second login leaves the first pair working.
TEST_F(SessionHandlesTest, TheSameTokensIngestedTwiceGetTwoUsablePairs) {
  const std::string access = jwt_with_payload(R"({"exp":10,"iat":5})");
  auto first = login_reply(access, "r");
  auto second = login_reply(access, "r");
  ASSERT_TRUE(ingest_session(vault, first).ok());
  ASSERT_TRUE(ingest_session(vault, second).ok());
  EXPECT_NE(first["access_token"], second["access_token"]);
  EXPECT_NE(first["refresh_token"], second["refresh_token"]);
  EXPECT_TRUE(access_token_for(vault, first["access_token"].get<std::string>()).ok());
  EXPECT_TRUE(access_token_for(vault, second["access_token"].get<std::string>()).ok());
  EXPECT_EQ(cache_size(), 2u);
}

// The cache holds 32 sessions. The loop stores numbers 0 to 32, so the last insert pushes out
// number 0, and 1 to 32 must still resolve.
TEST_F(SessionHandlesTest, A33rdUnboundSessionEvictsTheOldest) {
  std::vector<std::string> handles;
  for (int i = 0; i < 33; ++i) {
    auto reply = login_reply(jwt_with_payload(R"({"exp":10,"iat":5})"), tagged("r", i));
    ASSERT_TRUE(ingest_session(vault, reply).ok());
    handles.push_back(reply["access_token"]);
  }
  EXPECT_EQ(cache_size(), 32u);
  EXPECT_EQ(access_token_for(vault, handles[0]).error(), HostError::credential);
  for (int i = 1; i < 33; ++i) EXPECT_TRUE(access_token_for(vault, handles[i]).ok()) << i;
}

TEST_F(SessionHandlesTest, ACacheFullOfBoundSessionsAnswersBusyAndStoresNothing) {
  {
    // The inner scope releases this guard before ingest_session runs, since that call needs the
    // same state.
    auto state = vault.state().lock();
    for (int i = 0; i < 32; ++i) {
      // Handles and keys differ for every entry because remember replaces an entry that shares
      // either one; repeats would leave the cache below its limit.
      Tokens tokens{SecretText("b"), SecretText("r"), tagged("a", i), tagged("rh", i)};
      ASSERT_TRUE((*state)->sessions.remember(std::move(tokens), tagged("key", i)).ok());
    }
  }
  auto reply = login_reply(jwt_with_payload(R"({"exp":10,"iat":5})"), "r");
  auto result = ingest_session(vault, reply);
  ASSERT_FALSE(result.ok());
  // Bound sessions are not evicted to make room, unlike the unbound ones in the previous test, so
  // the new login is refused and even the oldest entry, a0, still resolves.
  EXPECT_EQ(result.error(), HostError::busy);
  EXPECT_EQ(cache_size(), 32u);
  EXPECT_TRUE(access_token_for(vault, "a0").ok());
}

TEST_F(SessionHandlesTest, BindingReplacesTheSameHandleAndTheSameKeyAndKeepsOrder) {
  SessionCache cache;
  auto tokens = [](std::string access, std::string refresh) {
    return Tokens{SecretText("real-" + access), SecretText("real-" + refresh), access, refresh};
  };
  // The entries go from a1, a2, a3 under "k" to a2, a1 under "k": the last call removes both the
  // old a1 and a3, then appends, so a1 loses its former first place.
  ASSERT_TRUE(cache.remember(tokens("a1", "r1"), std::nullopt).ok());
  ASSERT_TRUE(cache.remember(tokens("a2", "r2"), std::nullopt).ok());
  ASSERT_TRUE(cache.remember(tokens("a3", "r3"), "k").ok());
  // Writing a1 under "k" adopts the unbound a1 and replaces the old entry bound to "k".
  ASSERT_TRUE(cache.remember(tokens("a1", "r1"), "k").ok());
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.entries()[0].tokens.access_handle, "a2");
  EXPECT_EQ(cache.entries()[1].tokens.access_handle, "a1");
  EXPECT_EQ(cache.entries()[1].bound_key, "k");

  EXPECT_NE(cache.find("a1", "r1", "k"), nullptr);
  EXPECT_EQ(cache.find("a1", "r1", "other"), nullptr);  // bound elsewhere
  EXPECT_NE(cache.find("a2", "r2", "any"), nullptr);    // unbound matches every key
  EXPECT_EQ(cache.find("a2", "r1", "any"), nullptr);    // both handles must match

  // Dropping by key removes a1 only; the unbound a2 stays, and an unknown key changes nothing.
  cache.drop_bound("k");
  ASSERT_EQ(cache.size(), 1u);
  cache.drop_bound("nothing");
  EXPECT_EQ(cache.size(), 1u);
  cache.forget_access_handle("a2");
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(SessionHandlesTest, AForgottenAccessHandleNoLongerResolves) {
  auto reply = login_reply(jwt_with_payload(R"({"exp":10,"iat":5})"), "r");
  ASSERT_TRUE(ingest_session(vault, reply).ok());
  const std::string handle = reply["access_token"];
  (*vault.state().lock())->sessions.forget_access_handle(handle);
  // The pair is one entry, so forgetting it by its access handle also ends the refresh handle.
  EXPECT_EQ(access_token_for(vault, handle).error(), HostError::credential);
  EXPECT_EQ(refresh_token_for(vault, reply["refresh_token"].get<std::string>()).error(),
            HostError::credential);
}

TEST_F(SessionHandlesTest, APoisonedVaultLockAnswersCredential) {
  auto reply = login_reply(jwt_with_payload(R"({"exp":10,"iat":5})"), "r");
  ASSERT_TRUE(ingest_session(vault, reply).ok());
  // After poisoning, even a handle that was valid a moment ago is refused, and new logins fail
  // with the same error.
  vault.state().lock()->poison();
  EXPECT_EQ(access_token_for(vault, reply["access_token"].get<std::string>()).error(),
            HostError::credential);
  auto again = login_reply(jwt_with_payload(R"({"exp":10,"iat":5})"), "r");
  EXPECT_EQ(ingest_session(vault, again).error(), HostError::credential);
}

TEST(TokensTextTest, KeepsItsKeyOrderAndEscapesAndReadsBackStrictly) {
  Tokens tokens{SecretText("be\"ar\\er\n"), SecretText("re"), "ah", "rh"};
  SecretText text;
  append_tokens_json(text, tokens);
  EXPECT_EQ(
      text.view(),
      R"({"bearer":"be\"ar\\er\u000a","refresh":"re","access_handle":"ah","refresh_handle":"rh"})");
  auto parsed = nlohmann::json::parse(text.view());
  auto back = take_tokens(parsed);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bearer.view(), "be\"ar\\er\n");
  EXPECT_EQ(back->refresh_handle, "rh");
  // The four shapes rejected are a missing key, a handle that is not a string, an extra key and an
  // array in place of an object.
  for (auto bad : {R"({"bearer":"b","refresh":"r","access_handle":"a"})",
                   R"({"bearer":"b","refresh":"r","access_handle":"a","refresh_handle":1})",
                   R"({"bearer":"b","refresh":"r","access_handle":"a","refresh_handle":"r","x":1})",
                   R"(["b","r","a","h"])"}) {
    auto json = nlohmann::json::parse(bad);
    EXPECT_FALSE(take_tokens(json)) << bad;
  }
}

TEST(SecretTextTest, KeepsItsBytesAcrossGrowthCopiesAndMoves) {
  SecretText text("abc");
  // The pushed letters start again at 'a', so the text begins "abca" and its size is 3 + 100 =
  // 103.
  for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(text.size(), 103u);
  SecretText copy = text;
  SecretText moved = std::move(text);
  EXPECT_EQ(copy, moved);
  EXPECT_TRUE(text.empty());  // NOLINT: the moved-from value is defined as empty
  moved.wipe();
  EXPECT_TRUE(moved.empty());
  // The copy still reads back after the moved text was wiped, so the two do not share a buffer.
  EXPECT_EQ(copy.view().substr(0, 4), "abca");
}

}  // namespace
}  // namespace velandro
