/*
 * Checks the pieces of the browser sign-in that can be tested without opening a socket. A request
 * head is parsed into a code, a refusal or "not the callback", and the two possible HTTP answers
 * are compared byte for byte. The PKCE secrets and the authorize address built from them are
 * checked for shape, order and encoding. The rest pins the form encoding, the default limits and
 * the rule for which peer addresses are served. The tests share no mutable state, so they can run
 * in any order.
 */
#include "provider/callback_request.hpp"

#include <gtest/gtest.h>

#include "common/form_encoding.hpp"
#include "provider/callback_answer.hpp"
#include "provider/loopback_peer.hpp"
#include "provider/pkce.hpp"

namespace velandro {
namespace {

constexpr std::string_view kPath = "/velandro/6f1c3b0e-2d4a-4c8e-9b7a-0e5d1f2a3b4c";

// Joins the request line and headers with CRLF and adds no final blank line, so the parser is
// given the head without its terminator. Empty headers leave the request line alone, which is how
// the missing host case is made.
std::string head(std::string_view request_line,
                 std::string_view headers = "Host: 127.0.0.1:55331") {
  std::string text(request_line);
  if (!headers.empty()) text += "\r\n" + std::string(headers);
  return text;
}
// The target is glued straight onto the path: "?code=abc" starts a query, while "x?code=abc" makes
// a longer, different path.
std::string get(std::string_view target) {
  return "GET " + std::string(kPath) + std::string(target) + " HTTP/1.1";
}

// Flattens the variant to text so one table can hold all three outcomes. The code is included, so
// a case also proves what was decoded.
std::string outcome_of(const CallbackRequest& request) {
  if (std::holds_alternative<NotTheCallback>(request)) return "not the callback";
  if (std::holds_alternative<ProviderRefusal>(request)) return "refusal";
  return "code " + std::get<AuthCode>(request).code;
}

TEST(CallbackRequest, OnlyTheExactCallbackIsAccepted) {
  // The longest code accepted; the table adds one more byte to show the other side of the limit.
  const std::string long_code(1024, 'a');
  struct Case {
    const char* name;
    std::string head;
    std::string expected;
  };
  // The cases fix an order of checks. A bad host wins over an error, and an error wins over the
  // codes: "?code=a&code=b&error=x" is a refusal although two codes alone are rejected. The
  // character check applies to the decoded value, so "%61bc" passes as "abc" while "ab%2Fc"
  // becomes "ab/c" and "a+b" becomes "a b", and both fail.
  const Case cases[] = {
      {"the callback", head(get("?code=abc-DEF.1_2")), "code abc-DEF.1_2"},
      {"lower-case host header", head(get("?code=abc"), "host: 127.0.0.1:55331"), "code abc"},
      {"host value with spaces around it", head(get("?code=abc"), "HOST:   127.0.0.1:55331 \t"),
       "code abc"},
      {"another header first", head(get("?code=abc"), "Accept: */*\r\nHost: 127.0.0.1:55331"),
       "code abc"},
      {"host names localhost", head(get("?code=abc"), "Host: localhost:55331"), "not the callback"},
      {"host without the port", head(get("?code=abc"), "Host: 127.0.0.1"), "not the callback"},
      {"two host headers", head(get("?code=abc"), "Host: 127.0.0.1:55331\r\nHost: 127.0.0.1:55331"),
       "not the callback"},
      {"no host header", head(get("?code=abc"), ""), "not the callback"},
      {"host name with a space before the colon", head(get("?code=abc"), "Host : 127.0.0.1:55331"),
       "not the callback"},
      {"POST", head("POST " + std::string(kPath) + "?code=abc HTTP/1.1"), "not the callback"},
      {"HTTP/1.0", head("GET " + std::string(kPath) + "?code=abc HTTP/1.0"), "not the callback"},
      {"a short request line", head("GET / HTTP/1.1"), "not the callback"},
      {"the path without a query", head(get("")), "not the callback"},
      {"the path followed by more path", head(get("x?code=abc")), "not the callback"},
      {"the path with a slash", head(get("/?code=abc")), "not the callback"},
      {"another sign-in's path",
       head("GET /velandro/00000000-0000-4000-8000-000000000000?code=abc HTTP/1.1"),
       "not the callback"},
      {"two codes", head(get("?code=abc&code=abc")), "not the callback"},
      {"no code", head(get("?state=1")), "not the callback"},
      {"an empty code", head(get("?code=")), "not the callback"},
      {"a code without =", head(get("?code")), "not the callback"},
      {"a code of 1,024 bytes", head(get("?code=" + long_code)), "code " + long_code},
      {"a code of 1,025 bytes", head(get("?code=" + long_code + "a")), "not the callback"},
      {"a code with a character outside the set", head(get("?code=ab%2Fc")), "not the callback"},
      {"a code with a plus (a space)", head(get("?code=a+b")), "not the callback"},
      {"an encoded code is decoded", head(get("?code=%61bc")), "code abc"},
      {"another parameter before the code", head(get("?state=xyz&code=abc")), "code abc"},
      {"empty pieces are skipped", head(get("?&&code=abc&")), "code abc"},
      {"an error", head(get("?error=access_denied")), "refusal"},
      {"an error code beside a code", head(get("?code=abc&error_code=500")), "refusal"},
      {"an error even beside two codes", head(get("?code=a&code=b&error=x")), "refusal"},
      {"an error on a bad host is still not the callback",
       head(get("?error=x"), "Host: localhost:55331"), "not the callback"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome_of(parse_callback_request(c.head, kPath)), c.expected) << c.name;
  }
}

TEST(CallbackRequest, AuthCodeCharacters) {
  EXPECT_TRUE(is_auth_code("AZaz09-._"));
  // The tilde is refused although URLs allow it unescaped, and so is the percent sign, so a value
  // still encoded does not pass. "\xC3\xA9" is one accented letter in UTF-8, outside ASCII.
  for (std::string_view bad : {"a b", "a/b", "a+b", "a%b", "\xC3\xA9", "a~b", "a=b"})
    EXPECT_FALSE(is_auth_code(bad)) << bad;
}

TEST(CallbackAnswer, TheAnswersAreByteExact) {
  // The length is also written out in the expected Content-Length below, so a change to the page
  // text has to change both.
  EXPECT_EQ(kCallbackPage.size(), 114u);
  // Both answers carry these same lines, and their order matters because the whole string is
  // compared.
  const std::string headers =
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Security-Policy: default-src 'none'\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Cache-Control: no-store\r\n"
      "Connection: close\r\n";
  EXPECT_EQ(callback_answer(true), "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: 114\r\n\r\n" +
                                       std::string(kCallbackPage));
  // The 404 has no body, yet states a zero length.
  EXPECT_EQ(callback_answer(false),
            "HTTP/1.1 404 Not Found\r\n" + headers + "Content-Length: 0\r\n\r\n");
}

TEST(Pkce, TheChallengeIsTheUnpaddedBase64UrlSha256OfTheVerifier) {
  // Worked out independently (Python's hashlib and base64.urlsafe_b64encode, "=" stripped).
  EXPECT_EQ(
      pkce_challenge("0f8fad5b-d9cb-469f-a165-70867728950e7c9e6679-7425-40de-944b-e07fc1f90ae7"),
      "YScs9HZQ8JkXmT9OG3AX7nS1YDpC1rwwy_Oi0bgvF-g");
  // Two sets are made so that the last checks can show that neither the verifier nor the path
  // repeats.
  auto first = make_sign_in_secrets();
  auto second = make_sign_in_secrets();
  ASSERT_TRUE(first && second);
  // Two 36-character UUIDs joined with no separator, like the literal verifier above.
  EXPECT_EQ(first->verifier.size(), 72u);
  // A SHA-256 digest is 256 bits; at 6 bits a character that takes 43 characters once the padding
  // is dropped.
  EXPECT_EQ(first->challenge.size(), 43u);
  EXPECT_EQ(first->challenge, pkce_challenge(first->verifier));
  // The 10 characters of "/velandro/" and one UUID of 36.
  EXPECT_EQ(first->callback_path.size(), 46u);
  EXPECT_TRUE(first->callback_path.starts_with("/velandro/"));
  // The version digit of a UUID sits at index 14, after 8 digits, a hyphen, 4 digits and a hyphen.
  // The offset of 10 skips the prefix; in the verifier's second UUID the offset is 36.
  EXPECT_EQ(first->callback_path[10 + 14], '4');  // version 4
  EXPECT_EQ(first->verifier[14], '4');
  EXPECT_EQ(first->verifier[36 + 14], '4');
  EXPECT_NE(first->verifier, second->verifier);
  EXPECT_NE(first->callback_path, second->callback_path);
}

TEST(Pkce, TheAuthorizeAddressHasItsPairsInOrderAndPromptOnlyForGoogle) {
  const std::string expected_start = "https://p.velandro.test/auth/v1/authorize?provider=";
  // The caller passes only the path; the loopback origin and port are put in front of it and the
  // whole address is encoded as one value, so its colons and slashes become %3A and %2F.
  const std::string rest =
      "&redirect_to=http%3A%2F%2F127.0.0.1%3A55331%2Fvelandro%2Fabc"
      "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=s256";
  EXPECT_EQ(authorize_url("https://p.velandro.test", Provider::google, "/velandro/abc",
                          "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"),
            expected_start + "google" + rest + "&prompt=select_account");
  EXPECT_EQ(authorize_url("https://p.velandro.test", Provider::apple, "/velandro/abc",
                          "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"),
            expected_start + "apple" + rest);
}

TEST(FormEncoding, EncodesAndDecodesAsTheUrlStandard) {
  // A space becomes "+" and "*-._" stay as they are, but "~" is escaped. Text outside ASCII is
  // escaped byte by byte.
  EXPECT_EQ(form_encode("a b*-._~/:?&=%\xC3\xA9"), "a+b*-._%7E%2F%3A%3F%26%3D%25%C3%A9");
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // An incomplete or non-hex escape is kept as written, so decoding never fails. Bytes that are
  // not valid UTF-8, such as a lone %FF or a cut-off %C3, turn into U+FFFD, which is EF BF BD.
  const Case cases[] = {{"a+b", "a b"},          {"%41%62", "Ab"},       {"%4", "%4"},
                        {"%zz", "%zz"},          {"100%", "100%"},       {"%C3%A9", "\xC3\xA9"},
                        {"%FF", "\xEF\xBF\xBD"}, {"%C3", "\xEF\xBF\xBD"}};
  for (const auto& c : cases) EXPECT_EQ(form_decode(c.in), c.out) << c.in;
}

TEST(SignInSettings, TheDefaultsAreTheProductValues) {
  const SignInTimings timings;
  EXPECT_EQ(timings.total, std::chrono::seconds(150));
  EXPECT_EQ(timings.per_connection, std::chrono::seconds(2));
  // The host headers and redirect address in the tests above spell this port out as text.
  EXPECT_EQ(kSignInPort, 55331);
  EXPECT_EQ(kCallbackHeadLimit, 8192u);
  EXPECT_EQ(kExchangeReplyLimit, 1048576u);
}

TEST(LoopbackPeer, OnlyPeersOnThisMachineAreServed) {
  struct Case {
    const char* address;
    bool served;
  };
  const Case cases[] = {{"127.0.0.1", true},
                        {"127.255.255.254", true},
                        {"127.0.0.2", true},
                        {"::1", true},
                        {"126.255.255.255", false},
                        {"128.0.0.1", false},
                        {"10.0.0.1", false},
                        {"192.168.1.20", false},
                        {"0.0.0.0", false},
                        {"::ffff:127.0.0.1", false},
                        {"::", false},
                        {"fe80::1", false}};
  for (const auto& c : cases)
    EXPECT_EQ(is_loopback_peer(boost::asio::ip::make_address(c.address)), c.served) << c.address;
}

}  // namespace
}  // namespace velandro
