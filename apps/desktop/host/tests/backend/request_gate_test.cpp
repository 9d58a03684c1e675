#include <gtest/gtest.h>

#include "backend/allow_list.hpp"
#include "gateway_fixture.hpp"

namespace velandro {
namespace {

using test_support::failed;
using test_support::LoggedRequest;
using test_support::ScriptedReply;
using testing::b64;
using testing::rider_request;
using testing::unb64;

const std::string kUuid = "5b0c2a54-6c39-4c1c-9a0e-1f7f3b1e8a11";
const std::string kObject = kUuid + "/0f8fad5b-d9cb-469f-a165-70867728950e.fit";

TEST(AllowListTest, EachAllowedRowPassesAndNearMissesAreRefused) {
  struct Case {
    std::string method, path, query;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"POST", "/auth/v1/token", "grant_type=password", true},
      {"POST", "/auth/v1/token", "grant_type=refresh_token", true},
      {"POST", "/auth/v1/token", "grant_type=pkce", false},
      {"POST", "/auth/v1/token", "grant_type=password&x=1", false},
      {"POST", "/auth/v1/token", "", false},
      {"GET", "/auth/v1/token", "grant_type=password", false},
      {"POST", "/auth/v1/logout", "scope=local", true},
      {"POST", "/auth/v1/logout", "scope=global", false},
      {"POST", "/auth/v1/logout", "", false},
      {"POST", "/auth/v1/signup", "", true},
      {"POST", "/auth/v1/verify", "", true},
      {"POST", "/auth/v1/resend", "", true},
      {"POST", "/auth/v1/recover", "", true},
      {"POST", "/auth/v1/recover", "redirect_to=x", false},
      {"GET", "/auth/v1/user", "", true},
      {"PUT", "/auth/v1/user", "", true},
      {"DELETE", "/auth/v1/user", "", false},
      {"GET", "/auth/v1/authorize", "", false},
      {"GET", "/rest/v1/rides", "select=*&id=eq.1", true},
      {"POST", "/rest/v1/rides", "", true},
      {"DELETE", "/rest/v1/rides", "id=eq.1", true},
      {"PATCH", "/rest/v1/rides", "", false},
      {"get", "/rest/v1/rides", "", false},
      {"GET", "/rest/v1/rides/", "", false},
      {"GET", "/rest/v1/Rides", "", false},
      {"GET", "/rest/v1/ftp_records", "", true},
      {"POST", "/rest/v1/ftp_records", "", true},
      {"DELETE", "/rest/v1/ftp_records", "", false},
      {"GET", "/rest/v1/rider_workouts", "", true},
      {"POST", "/rest/v1/rider_workouts", "", true},
      {"PATCH", "/rest/v1/rider_workouts", "id=eq.1", true},
      {"DELETE", "/rest/v1/rider_workouts", "", true},
      {"GET", "/rest/v1/ride_consents", "", true},
      {"POST", "/rest/v1/ride_consents", "", false},
      {"GET", "/rest/v1/workout_version_contents", "select=*", true},
      {"GET", "/rest/v1/accounts", "", false},
      {"POST", "/functions/v1/coach-session", "", true},
      {"POST", "/functions/v1/coach-session/access", "", true},
      {"POST", "/functions/v1/coach-session/speak", "", true},
      {"POST", "/functions/v1/generate-workout", "", true},
      {"POST", "/functions/v1/generate-workout/access", "", true},
      {"POST", "/functions/v1/generate-workout/usage", "", true},
      {"POST", "/functions/v1/generate-workout/analyze-ride", "", true},
      {"POST", "/functions/v1/ride-sync/attest", "", true},
      {"POST", "/functions/v1/ride-sync/consent", "", true},
      {"POST", "/functions/v1/ride-sync/account-delete", "", true},
      {"POST", "/functions/v1/ride-sync/attest", "x=1", false},
      {"GET", "/functions/v1/ride-sync/attest", "", false},
      {"POST", "/functions/v1/other", "", false},
      {"GET", "/storage/v1/object/ride-files/" + kObject, "", true},
      {"POST", "/storage/v1/object/ride-files/" + kObject, "", true},
      {"PUT", "/storage/v1/object/ride-files/" + kObject, "", false},
      {"GET", "/storage/v1/object/ride-files/" + kUuid + "/" + kUuid + ".FIT", "", false},
      {"GET", "/storage/v1/object/ride-files/" + kUuid + "/" + kUuid + "/" + kUuid + ".fit", "",
       false},
      {"GET", "/storage/v1/object/ride-files/" + kUuid + "/ride.fit", "", false},
      {"GET", "/storage/v1/object/ride-files/" + kObject, "download=1", false},
      {"GET", "/storage/v1/object/authenticated/ride-files/" + kObject, "", true},
      {"POST", "/storage/v1/object/authenticated/ride-files/" + kObject, "", false},
      {"DELETE", "/storage/v1/object/ride-files", "", true},
      {"DELETE", "/storage/v1/object/ride-files/" + kObject, "", false},
      {"GET", "/storage/v1/object/other-bucket/" + kObject, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_allowed_call(c.method, c.path, c.query), c.allowed)
        << c.method << " " << c.path << "?" << c.query;
}

TEST(AllowListTest, RideObjectPathsAreTwoUuidsAndALowerCaseSuffix) {
  EXPECT_TRUE(check_ride_object_path(kObject));
  EXPECT_TRUE(check_ride_object_path("5B0C2A546C394C1C9A0E1F7F3B1E8A11/{" + kUuid + "}.fit"));
  for (std::string bad :
       {std::string(""), kUuid, kUuid + "/.fit", kUuid + "/" + kUuid, kUuid + "/" + kUuid + ".FIT",
        "x/" + kUuid + ".fit", kUuid + "/" + kUuid + "/x.fit", "/" + kUuid + ".fit"})
    EXPECT_FALSE(check_ride_object_path(bad)) << bad;
}

class RequestGateTest : public testing::GatewayFixture {
 protected:
  RequestGateTest() {
    server.handle([this](const LoggedRequest& request) { return route(request); });
  }
  // The stand-in backend: auth answers a fresh session for the grants; everything else echoes.
  ScriptedReply route(const LoggedRequest& request) {
    if (request.target.starts_with("/auth/v1/token")) {
      nlohmann::json session = {
          {"access_token", testing::jwt_with_payload(R"({"sub":"u","iat":100,"exp":200})")},
          {"refresh_token", "server-refresh-" + std::to_string(++issued)},
          {"user", {{"id", kUuid}}},
          {"provider_token", "upstream"},
          {"expires_in", 3600}};
      return {200, {{"Content-Type", "application/json"}}, session.dump()};
    }
    if (request.target.starts_with("/auth/v1/logout")) return {204, {}, ""};
    return next ? *std::exchange(next, std::nullopt)
                : ScriptedReply{200, {{"Content-Type", "application/json"}}, "[]"};
  }
  std::string bearer() { return "Bearer " + signed_in()["access_token"].get<std::string>(); }
  nlohmann::json rest_read(std::string query = "select=*") {
    return rider_request("GET", "/rest/v1/rides", std::move(query), {{"authorization", bearer()}});
  }

  std::optional<ScriptedReply> next;
  int issued = 0;
};

TEST_F(RequestGateTest, APasswordGrantGoesWithTheApiKeyOnlyAndComesBackWithHandles) {
  auto answer = rider_call(rider_request(
      "POST", "/auth/v1/token", "grant_type=password",
      {{"content-type", "application/json"}, {"authorization", "Bearer page-sent-this"}},
      R"({"email":"a@b.c","password":"pw"})"));
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  auto log = server.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].target, "/auth/v1/token?grant_type=password");
  EXPECT_EQ(log[0].header("apikey"), testing::kTestKey);
  EXPECT_FALSE(log[0].header("authorization"));
  EXPECT_EQ(log[0].header("content-type"), "application/json");
  EXPECT_EQ(log[0].body, R"({"email":"a@b.c","password":"pw"})");
  // Exactly what the gate forwarded, with nothing of libcurl's own added.
  std::vector<std::string> names;
  for (const auto& [name, value] : log[0].headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"host", "apikey", "content-type", "content-length"}));

  const std::string body = unb64(answer["value"]["body"]);
  auto json = nlohmann::json::parse(body);
  EXPECT_EQ(body, json.dump());  // compact, members sorted
  EXPECT_TRUE(json["access_token"].get<std::string>().starts_with("eyJ0eXAiOiJsb2NhbCJ9."));
  EXPECT_EQ(json["refresh_token"].get<std::string>().size(), 36u);
  EXPECT_FALSE(json.contains("provider_token"));
  EXPECT_EQ(body.find("server-refresh"), std::string::npos);
  EXPECT_EQ(answer["value"]["headers"], (nlohmann::json{{"content-type", "application/json"}}));

  // The page's handle now reaches the backend as the real token.
  next = ScriptedReply{200, {}, "{}"};
  auto user = rider_call(
      rider_request("GET", "/auth/v1/user", "",
                    {{"authorization", "Bearer " + json["access_token"].get<std::string>()}}));
  ASSERT_EQ(user["ok"], true) << user.dump();
  EXPECT_TRUE(server.log()[1].header("authorization")->starts_with("Bearer eyJhbGciOiJIUzI1NiIs"));
}

TEST_F(RequestGateTest, ARefreshGrantSendsOnlyTheRealRefreshToken) {
  auto session = signed_in();
  const std::string body =
      nlohmann::json{{"refresh_token", session["refresh_token"]}, {"extra", 1}}.dump();
  auto answer =
      rider_call(rider_request("POST", "/auth/v1/token", "grant_type=refresh_token", {}, body));
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  const std::string expected = nlohmann::json{{"refresh_token", real_refresh}}.dump();
  EXPECT_EQ(server.log().at(0).body, expected);

  const std::vector<std::pair<std::string, const char*>> refusals = {
      {"not json", "invalid"},
      {R"({"refresh_token":5})", "credential"},
      {R"({"other":"x"})", "credential"},
      {R"({"refresh_token":"unknown-handle"})", "credential"},
  };
  for (const auto& [text, kind] : refusals)
    EXPECT_EQ(
        rider_call(rider_request("POST", "/auth/v1/token", "grant_type=refresh_token", {}, text)),
        failed(kind))
        << text;
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(RequestGateTest, RefusedRequestsSendNothing) {
  const std::string handle = bearer();
  struct Case {
    const char* name;
    nlohmann::json request;
    const char* kind;
  };
  nlohmann::json many = {{"authorization", handle}};
  for (int i = 0; i < 40; ++i) many["x-h" + std::to_string(i)] = "v";
  std::vector<Case> cases = {
      {"off the list", rider_request("GET", "/rest/v1/accounts", "", {{"authorization", handle}}),
       "invalid"},
      {"pkce grant", rider_request("POST", "/auth/v1/token", "grant_type=pkce", {}, "{}"),
       "invalid"},
      {"query 8193 bytes", rest_read(std::string(8193, 'a')), "invalid"},
      {"query with #", rest_read("select=*#x"), "invalid"},
      {"query with LF", rest_read("select=*\nx"), "invalid"},
      {"query with CR", rest_read("select=*\rx"), "invalid"},
      {"41 headers", rider_request("GET", "/rest/v1/rides", "", many), "invalid"},
      {"GET with an empty body",
       rider_request("GET", "/rest/v1/rides", "", {{"authorization", handle}}, ""), "invalid"},
      {"header value over 8192 on a dropped header",
       rider_request("GET", "/rest/v1/rides", "",
                     {{"authorization", handle}, {"x-dropped", std::string(8193, 'a')}}),
       "invalid"},
      {"no authorization", rider_request("GET", "/rest/v1/rides", "", {}), "credential"},
      {"another scheme",
       rider_request("GET", "/rest/v1/rides", "", {{"authorization", "bearer x"}}), "credential"},
      {"too short", rider_request("GET", "/rest/v1/rides", "", {{"authorization", "Bearer"}}),
       "credential"},
      {"forged handle",
       rider_request("GET", "/rest/v1/rides", "",
                     {{"authorization", "Bearer eyJ0eXAiOiJsb2NhbCJ9.e30.AAAAAAAAAAAAAAAAAAAAAA"}}),
       "credential"},
      {"kept value with DEL",
       rider_request("GET", "/rest/v1/rides", "", {{"authorization", handle}, {"accept", "a\x7f"}}),
       "network"},
      {"kept value with CR LF",
       rider_request("GET", "/rest/v1/rides", "",
                     {{"authorization", handle}, {"prefer", "x\r\nx-injected: 1"}}),
       "network"},
      {"kept value not ASCII",
       rider_request("GET", "/rest/v1/rides", "", {{"authorization", handle}, {"accept", "é"}}),
       "network"},
      {"delete with two prefixes",
       rider_request("DELETE", "/storage/v1/object/ride-files", "", {{"authorization", handle}},
                     nlohmann::json{{"prefixes", {kObject, kObject}}}.dump()),
       "invalid"},
      {"delete of a .FIT path",
       rider_request("DELETE", "/storage/v1/object/ride-files", "", {{"authorization", handle}},
                     R"({"prefixes":[")" + kUuid + "/" + kUuid + R"(.FIT"]})"),
       "invalid"},
      {"delete body not json",
       rider_request("DELETE", "/storage/v1/object/ride-files", "", {{"authorization", handle}},
                     "x"),
       "invalid"},
  };
  nlohmann::json stray = rider_request("POST", "/rest/v1/rides", "", {{"authorization", handle}});
  stray["body"] = "QQ==";  // fine
  stray["body"] = "QR==";  // stray low bits
  cases.push_back({"stray base64 bits", stray, "invalid"});
  nlohmann::json unpadded = stray;
  unpadded["body"] = "QQ";
  cases.push_back({"unpadded base64", unpadded, "invalid"});
  nlohmann::json oversize = stray;
  oversize["body"] = std::string(33'554'436, 'A');
  cases.push_back({"body over 32 MiB of base64", oversize, "invalid"});
  for (const auto& c : cases) EXPECT_EQ(rider_call(c.request), failed(c.kind)) << c.name;
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(RequestGateTest, HeadersAreFilteredAndTheQueryEncoded) {
  auto request = rest_read(std::string(8192 - 9, 'q') + "=<x>'\"%20");
  request["query"] = "a=1 2&b=<\"'>&c=%20&d=é";
  request["headers"]["x-upsert"] = "true";
  request["headers"]["Accept"] = "dropped/capital";
  request["headers"]["prefer"] = "return=representation";
  request["headers"]["accept-profile"] = "api";
  request["headers"]["content-profile"] = "public";
  request["headers"]["cookie"] = "a=b";
  request["headers"]["range"] = "0-9\tx";
  ASSERT_EQ(rider_call(request)["ok"], true);
  auto logged = server.log().at(0);
  EXPECT_EQ(logged.target, "/rest/v1/rides?a=1%202&b=%3C%22%27%3E&c=%20&d=%C3%A9");
  EXPECT_FALSE(logged.header("x-upsert"));
  EXPECT_FALSE(logged.header("accept"));
  EXPECT_FALSE(logged.header("content-profile"));
  EXPECT_FALSE(logged.header("cookie"));
  EXPECT_EQ(logged.header("prefer"), "return=representation");
  EXPECT_EQ(logged.header("accept-profile"), "api");
  EXPECT_EQ(logged.header("range"), "0-9\tx");
  EXPECT_EQ(logged.header("authorization"), "Bearer " + real_bearer);

  auto upsert = rider_request("POST", "/rest/v1/rides", "",
                              {{"authorization", bearer()}, {"x-upsert", "false"}}, "[]");
  ASSERT_EQ(rider_call(upsert)["ok"], true);
  EXPECT_EQ(server.log().at(1).header("x-upsert"), "false");
  // A query of exactly 8,192 bytes passes.
  ASSERT_EQ(rider_call(rest_read(std::string(8192, 'a')))["ok"], true);
  EXPECT_EQ(server.log().at(2).target.size(), std::string("/rest/v1/rides?").size() + 8192);
}

TEST_F(RequestGateTest, BodiesAreDecodedAndTheStorageDeleteRebuilt) {
  const std::string handle = bearer();
  ASSERT_EQ(rider_call(rider_request("DELETE", "/rest/v1/rides", "id=eq.1",
                                     {{"authorization", handle}}))["ok"],
            true);
  auto without_body = server.log().at(0);
  EXPECT_EQ(without_body.method, "DELETE");
  EXPECT_EQ(without_body.body, "");
  EXPECT_EQ(without_body.header("content-length"), "0");
  EXPECT_FALSE(without_body.header("content-type"));

  const std::string binary("\x00\x01\xff\x7f", 4);
  ASSERT_EQ(
      rider_call(rider_request(
          "POST", "/storage/v1/object/ride-files/" + kObject, "",
          {{"authorization", handle}, {"content-type", "application/octet-stream"}}, binary))["ok"],
      true);
  EXPECT_EQ(server.log().at(1).body, binary);

  ASSERT_EQ(rider_call(rider_request(
                "DELETE", "/storage/v1/object/ride-files", "", {{"authorization", handle}},
                nlohmann::json{{"prefixes", {kObject}}, {"other", true}}.dump()))["ok"],
            true);
  EXPECT_EQ(server.log().at(2).body, R"({"prefixes":[")" + kObject + R"("]})");
}

TEST_F(RequestGateTest, RepliesKeepTheirStatusAndOnlyTheFiveHeaders) {
  next = ScriptedReply{404,
                       {{"Content-Type", "application/json"},
                        {"Retry-After", "5"},
                        {"Set-Cookie", "session=1"},
                        {"Content-Range", "0-0/1"},
                        {"X-Relay-Error", "bad\x01value"},
                        {"x-supabase-api-version", "2024-01-01"},
                        {"retry-after", "99"}},
                       R"({"message":"not found"})"};
  auto answer = rider_call(rest_read());
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(answer["value"]["status"], 404);
  EXPECT_EQ(unb64(answer["value"]["body"]), R"({"message":"not found"})");
  EXPECT_EQ(answer["value"]["headers"], (nlohmann::json{{"content-type", "application/json"},
                                                        {"retry-after", "5"},
                                                        {"content-range", "0-0/1"},
                                                        {"x-supabase-api-version", "2024-01-01"}}));
  next = ScriptedReply{204, {}, ""};
  auto empty = rider_call(rest_read());
  EXPECT_EQ(empty["value"]["body"], "");
  EXPECT_EQ(empty["value"]["headers"], nlohmann::json::object());
}

TEST_F(RequestGateTest, BackendFaultsAreNetworkAndRedirectsAreNotFollowed) {
  next = ScriptedReply{302, {{"Location", "https://elsewhere.example/"}}, ""};
  EXPECT_EQ(rider_call(rest_read()), failed("network"));
  EXPECT_EQ(server.request_count(), 1u);  // the redirect target was never asked

  ScriptedReply declared;
  declared.mode = ScriptedReply::Mode::declare_length_only;
  declared.declared_length = 33'554'433;
  next = declared;
  EXPECT_EQ(rider_call(rest_read()), failed("network"));

  // An authentication answer at the limit passes, one byte over does not.
  server.handle([](const LoggedRequest&) {
    return ScriptedReply{200, {}, "\"" + std::string(1'048'576 - 2, 'a') + "\""};
  });
  auto at_limit =
      rider_call(rider_request("GET", "/auth/v1/user", "", {{"authorization", bearer()}}));
  EXPECT_EQ(at_limit["ok"], true);
  server.handle([](const LoggedRequest&) {
    return ScriptedReply{200, {}, "\"" + std::string(1'048'576 - 1, 'a') + "\""};
  });
  EXPECT_EQ(rider_call(rider_request("GET", "/auth/v1/user", "", {{"authorization", bearer()}})),
            failed("network"));
  // The same streamed without a declared length counts while reading.
  server.handle([](const LoggedRequest&) {
    ScriptedReply streamed{200, {}, std::string(1'048'577, 'a')};
    streamed.mode = ScriptedReply::Mode::until_close;
    return streamed;
  });
  EXPECT_EQ(rider_call(rider_request("GET", "/auth/v1/user", "", {{"authorization", bearer()}})),
            failed("network"));
  // A non-JSON authentication answer, and an empty one.
  server.handle([](const LoggedRequest&) { return ScriptedReply{500, {}, "<html>"}; });
  EXPECT_EQ(rider_call(rider_request("GET", "/auth/v1/user", "", {{"authorization", bearer()}})),
            failed("network"));
  server.handle([](const LoggedRequest&) { return ScriptedReply{401, {}, ""}; });
  EXPECT_EQ(rider_call(rider_request("GET", "/auth/v1/user", "",
                                     {{"authorization", bearer()}}))["value"]["status"],
            401);
}

TEST_F(RequestGateTest, ALogoutEndsItsHandleWhateverTheAnswer) {
  for (int status : {204, 500}) {
    const std::string handle = bearer();
    server.handle([status](const LoggedRequest&) { return ScriptedReply{status, {}, ""}; });
    auto answer = rider_call(
        rider_request("POST", "/auth/v1/logout", "scope=local", {{"authorization", handle}}));
    EXPECT_EQ(answer["value"]["status"], status);
    EXPECT_EQ(rider_call(rider_request("GET", "/auth/v1/user", "", {{"authorization", handle}})),
              failed("credential"));
  }
  // A logout whose answer never comes, cancelled, ends the handle too.
  const std::string handle = bearer();
  server.handle([](const LoggedRequest&) {
    ScriptedReply held;
    held.mode = ScriptedReply::Mode::hold;
    return held;
  });
  auto reply = start_call(
      rider_request("POST", "/auth/v1/logout", "scope=local", {{"authorization", handle}}),
      "11111111-1111-4111-8111-111111111111");
  ASSERT_TRUE(server.wait_for_requests(3));
  EXPECT_EQ(cancel("11111111-1111-4111-8111-111111111111"), test_support::ok_value(nullptr));
  EXPECT_EQ(reply->wait(), failed("cancelled"));
  EXPECT_EQ(access_token_for(vault.vault, handle.substr(7)).error(), HostError::credential);
}

class SlowBackendTest : public testing::GatewayFixture {
 protected:
  SlowBackendTest()
      : GatewayFixture(
            HttpTimings{std::chrono::milliseconds(2000), std::chrono::milliseconds(800)}) {}
};

TEST_F(SlowBackendTest, ASlowDripIsCutAtTheWholeRequestTimeOut) {
  server.handle([](const LoggedRequest&) {
    ScriptedReply drip{200, {}, std::string(100, 'x')};
    drip.mode = ScriptedReply::Mode::drip;
    drip.drip_interval = std::chrono::milliseconds(50);
    return drip;
  });
  const auto started = std::chrono::steady_clock::now();
  auto answer = rider_call(rider_request(
      "GET", "/rest/v1/rides", "",
      {{"authorization", "Bearer " + signed_in()["access_token"].get<std::string>()}}));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(answer, failed("network"));
  EXPECT_GE(took, std::chrono::milliseconds(700));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_TRUE(server.wait_for_closed_by_peer(1, std::chrono::seconds(5)));
  EXPECT_EQ(backend->pending().size(), 0u);
}

TEST(HttpTimingsTest, DefaultsAreTheProductValues) {
  HttpTimings timings;
  EXPECT_EQ(timings.connect, std::chrono::milliseconds(12'000));
  EXPECT_EQ(timings.total, std::chrono::milliseconds(90'000));
}

}  // namespace
}  // namespace velandro
