#include "provider/code_exchange.hpp"

#include <gtest/gtest.h>

#include "../vault/vault_fixture.hpp"
#include "vault/ingest_session.hpp"

namespace velandro {
namespace {

using testing::jwt_with_payload;

Result<HttpReply> reply(long status, std::string_view body) {
  HttpReply answer;
  answer.status = status;
  answer.body = SecretText(body);
  return answer;
}

TEST(CodeExchange, TheAnswerMapsToASessionOrAKind) {
  const std::string bearer = jwt_with_payload(R"({"iat":7,"exp":9,"sub":"x"})");
  const std::string login = testing::login_reply(bearer, "real-refresh").dump();
  struct Case {
    const char* name;
    Result<HttpReply> answer;
    std::optional<HostError> error;
  };
  // Only status 200 yields a session: a 201 with the same good body is a credential error, and a
  // redirect counts as a network one. Text that does not parse is invalid, whereas valid JSON
  // without both tokens is a credential error.
  const Case cases[] = {
      {"a session", reply(200, login), std::nullopt},
      {"a transport failure", HostError::network, HostError::network},
      {"a redirect", reply(302, ""), HostError::network},
      {"a refusal", reply(400, R"({"code":"bad_code_verifier"})"), HostError::credential},
      {"a 201", reply(201, login), HostError::credential},
      {"not JSON", reply(200, "<html>"), HostError::invalid},
      {"no tokens", reply(200, R"({"user":{}})"), HostError::credential},
      {"a JSON text", reply(200, R"("x")"), HostError::credential},
      {"one token only", reply(200, R"({"access_token":")" + bearer + R"("})"),
       HostError::credential},
      {"a payload that is not JSON",
       reply(200,
             testing::login_reply(testing::b64url("x") + "." + testing::b64url("nope") + ".s", "r")
                 .dump()),
       HostError::invalid},
  };
  for (const auto& c : cases) {
    // A new vault for each case, so no session stored by an earlier one can affect the result.
    testing::VaultFixture vault;
    auto session = finish_code_exchange(vault.vault, c.answer);
    if (c.error) {
      ASSERT_FALSE(session.ok()) << c.name;
      EXPECT_EQ(session.error(), *c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(session.ok()) << c.name;
    // Exactly kind, access_token and refresh_token, so nothing else from the reply is passed on.
    EXPECT_EQ(session->size(), 3u);
    EXPECT_EQ((*session)["kind"], "session");
    const std::string handle = (*session)["access_token"];
    EXPECT_TRUE(handle.starts_with("eyJ0eXAiOiJsb2NhbCJ9.")) << handle;
    // The provider's "real-refresh" has 12 characters, so a length of 36 shows it was replaced.
    EXPECT_EQ((*session)["refresh_token"].get<std::string>().size(), 36u);
    auto real = access_token_for(vault.vault, handle);
    ASSERT_TRUE(real.ok());
    EXPECT_EQ(real->view(), bearer);
  }
}

}  // namespace
}  // namespace velandro
