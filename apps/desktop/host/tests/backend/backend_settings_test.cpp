/*
 * Checks three parts of the backend gateway without any network: reading the project settings, the
 * registry of running calls, and parsing the page's request. The settings tests feed JSON text to
 * parse_project and load_backend_settings under fixed rules. The registry tests follow entries
 * through insert, cancel, remove and destruction, using counters to see which callbacks fire. The
 * request tests cover both accepted JSON forms and the refusals.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/backend.hpp"
#include "backend/pending_calls.hpp"
#include "backend/rider_request.hpp"

namespace velandro {
namespace {

// The suffix starts with a dot, so it matches only at a label boundary: evilsupabase.co ends in
// the same letters but is refused.
constexpr ProjectRules kRules{".supabase.co", "sb_publishable_"};

std::string settings(std::string url, std::string key = "sb_publishable_abc123") {
  return nlohmann::json{{"url", url}, {"publishableKey", key}}.dump();
}

TEST(BackendSettingsTest, AcceptsAnHttpsOriginUnderTheSuffixWithThePrefixedKey) {
  for (auto url :
       {"https://abcd.supabase.co", "https://abcd.supabase.co:8443", "https://a-b.c.supabase.co"}) {
    auto project = parse_project(settings(url), kRules);
    ASSERT_TRUE(project.ok()) << url << ": " << project.error();
    EXPECT_EQ(project->url, url);
    EXPECT_EQ(project->publishable_key, "sb_publishable_abc123");
  }
  // The bare prefix is the shortest key accepted; the refusal list below has the same text without
  // its last underscore.
  EXPECT_TRUE(parse_project(settings("https://x.supabase.co", "sb_publishable_"), kRules).ok());
}

// Each text goes through both functions, so a refusal by the parser must also stop the loader. The
// URL has to be a bare origin in one spelling: port 8443 is accepted above, while 443, the https
// default, is refused when written out, as are capitals and a trailing slash.
TEST(BackendSettingsTest, EachRefusalFailsStartUp) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"trailing slash", settings("https://abcd.supabase.co/")},
      {"a path", settings("https://abcd.supabase.co/rest")},
      {"plain http", settings("http://abcd.supabase.co")},
      {"default port written", settings("https://abcd.supabase.co:443")},
      {"upper-case host", settings("https://ABCD.supabase.co")},
      {"another domain", settings("https://abcd.example.com")},
      {"suffix alone", settings("https://.supabase.co")},
      {"suffix without its dot", settings("https://evilsupabase.co")},
      {"user name", settings("https://me@abcd.supabase.co")},
      {"query", settings("https://abcd.supabase.co?x=1")},
      {"fragment", settings("https://abcd.supabase.co#x")},
      {"loopback", settings("https://127.0.0.1")},
      {"short key", settings("https://abcd.supabase.co", "sb_publishable")},
      {"wrong prefix", settings("https://abcd.supabase.co", "sb_secret_abcdefghijk")},
      {"extra member",
       R"({"url":"https://abcd.supabase.co","publishableKey":"sb_publishable_x","x":1})"},
      {"missing key", R"({"url":"https://abcd.supabase.co"})"},
      {"not json", "url=https://abcd.supabase.co"},
      {"number url", R"({"url":5,"publishableKey":"sb_publishable_x"})"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(parse_project(text, kRules).ok()) << name;
    EXPECT_FALSE(load_backend_settings(text, kRules).ok()) << name;
  }
}

TEST(BackendSettingsTest, EveryRequestCarriesTheApiKey) {
  auto backend = load_backend_settings(settings("https://abcd.supabase.co"), kRules);
  ASSERT_TRUE(backend.ok());
  auto request = backend_request(**backend, "GET", "https://abcd.supabase.co/auth/v1/user");
  // Exactly one header: the key is added without the caller asking, and nothing else comes with
  // it.
  ASSERT_EQ(request.headers.size(), 1u);
  EXPECT_EQ(request.headers[0].name, "apikey");
  EXPECT_EQ(request.headers[0].value.view(), "sb_publishable_abc123");
}

// Puts the low 16 bits of n into the last two bytes, so different numbers up to 65535 give
// different ids: 300 becomes 1 in byte 14 and 44 in byte 15.
Uuid uuid_of(int n) {
  Uuid id;
  id.bytes[15] = static_cast<std::uint8_t>(n);
  id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  return id;
}

TEST(PendingCallsTest, HoldsSixtyFourCallsAndRefusesTheSixtyFifthAndDuplicates) {
  PendingCalls calls;
  std::vector<std::uint64_t> tickets;
  for (int i = 0; i < 64; ++i) {
    auto ticket = calls.insert(uuid_of(i), [] {});
    ASSERT_TRUE(ticket.ok()) << i;
    tickets.push_back(*ticket);
  }
  // This id is new, so only the limit of 64 can refuse it. Removing one entry then makes room for
  // the same id.
  EXPECT_EQ(calls.insert(uuid_of(64), [] {}).error(), HostError::busy);
  calls.remove(uuid_of(0), tickets[0]);
  EXPECT_TRUE(calls.insert(uuid_of(64), [] {}).ok());
  EXPECT_EQ(calls.insert(uuid_of(1), [] {}).error(), HostError::busy);
}

// cancel goes by the id alone, while remove needs the ticket that insert returned as well. The
// ticket tells two calls apart when they use the same id one after the other.
TEST(PendingCallsTest, CancelFiresOnceAndRemovesAndRemoveOnlyTakesItsOwnEntry) {
  PendingCalls calls;
  int fired = 0;
  auto first = calls.insert(uuid_of(1), [&] { ++fired; });
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(calls.cancel(uuid_of(1)).ok());
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(calls.contains(uuid_of(1)));
  ASSERT_TRUE(calls.cancel(uuid_of(1)).ok());  // nothing running: no error
  EXPECT_EQ(fired, 1);
  // The id reused by a new call: the old call's late removal leaves the new entry alone.
  auto second = calls.insert(uuid_of(1), [&] { ++fired; });
  ASSERT_TRUE(second.ok());
  calls.remove(uuid_of(1), *first);
  EXPECT_TRUE(calls.contains(uuid_of(1)));
  calls.remove(uuid_of(1), *second);
  EXPECT_FALSE(calls.contains(uuid_of(1)));
  EXPECT_EQ(fired, 1);  // removal does not fire
}

TEST(PendingCallsTest, ADroppedRegistryCountsAsCancelledAndAPoisonedOneIsBusy) {
  // Declared outside the inner block because the registry's destructor still runs the callback,
  // which writes to this counter.
  int fired = 0;
  {
    PendingCalls calls;
    ASSERT_TRUE(calls.insert(uuid_of(1), [&] { ++fired; }).ok());
  }
  EXPECT_EQ(fired, 1);
  PendingCalls poisoned;
  poisoned.poison();
  // A poisoned registry refuses even a cancel for an id it does not hold, which would succeed on a
  // healthy one.
  EXPECT_EQ(poisoned.insert(uuid_of(2), [] {}).error(), HostError::busy);
  EXPECT_EQ(poisoned.cancel(uuid_of(2)).error(), HostError::busy);
}

// The array form gives the members by position: method, path, query, headers, body. The body stays
// the base64 text that was sent; parsing does not decode it. In the object form a missing body and
// a null body both mean none.
TEST(RiderRequestTest, ReadsTheObjectAndTheArrayForm) {
  auto object = parse_rider_request(nlohmann::json::parse(
      R"({"method":"GET","path":"/rest/v1/rides","query":"select=*","headers":{"accept":"x"}})"));
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->method, "GET");
  EXPECT_EQ(object->query, "select=*");
  ASSERT_EQ(object->headers.size(), 1u);
  EXPECT_FALSE(object->body);
  auto array =
      parse_rider_request(nlohmann::json::parse(R"(["POST","/auth/v1/signup","",{},"e30="])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->body, "e30=");
  auto null_body = parse_rider_request(
      nlohmann::json::parse(R"({"method":"GET","path":"/","query":"","headers":{},"body":null})"));
  ASSERT_TRUE(null_body.ok());
  EXPECT_FALSE(null_body->body);
}

// Each case breaks one rule. The array must have exactly five items: four are refused although the
// object form may leave the body out, and six are refused as well.
TEST(RiderRequestTest, RefusesUnknownMissingAndMistypedMembers) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"extra timeout", R"({"method":"GET","path":"/","query":"","headers":{},"timeout":5})"},
      {"missing headers", R"({"method":"GET","path":"/","query":""})"},
      {"missing query", R"({"method":"GET","path":"/","headers":{}})"},
      {"number method", R"({"method":1,"path":"/","query":"","headers":{}})"},
      {"header not text", R"({"method":"GET","path":"/","query":"","headers":{"a":1}})"},
      {"headers array", R"({"method":"GET","path":"/","query":"","headers":[]})"},
      {"body number", R"({"method":"GET","path":"/","query":"","headers":{},"body":3})"},
      {"short array", R"(["GET","/","",{}])"},
      {"long array", R"(["GET","/","",{},null,1])"},
      {"text", R"("GET /")"},
  };
  for (const auto& [name, text] : cases) {
    auto parsed = parse_rider_request(nlohmann::json::parse(text));
    EXPECT_FALSE(parsed.ok()) << name;
  }
  auto extra = parse_rider_request(
      nlohmann::json::parse(R"({"method":"GET","path":"/","query":"","headers":{},"timeout":5})"));
  // The whole message is compared, so renaming or reordering the listed fields changes this text.
  EXPECT_EQ(
      extra.error(),
      "unknown field `timeout`, expected one of `method`, `path`, `query`, `headers`, `body`");
}

}  // namespace
}  // namespace velandro
