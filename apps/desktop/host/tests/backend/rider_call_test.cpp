#include <gtest/gtest.h>

#include <thread>

#include "gateway_fixture.hpp"

namespace velandro {
namespace {

using test_support::failed;
using testing::rider_request;

std::string call_id(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}

class RiderCallTest : public testing::GatewayFixture {
 protected:
  nlohmann::json rides_read() {
    return rider_request(
        "GET", "/rest/v1/rides", "select=*",
        {{"authorization", "Bearer " + signed_in()["access_token"].get<std::string>()}});
  }
  test_support::ScriptedReply held() {
    test_support::ScriptedReply reply;
    reply.mode = test_support::ScriptedReply::Mode::hold;
    return reply;
  }
};

TEST_F(RiderCallTest, ARestReadReachesTheBackendWithTheApiKeyAndTheRealToken) {
  server.handle([](const test_support::LoggedRequest&) {
    return test_support::ScriptedReply{200, {{"Content-Type", "application/json"}}, "[]"};
  });
  auto answer = rider_call(rides_read());
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(answer["value"]["status"], 200);
  EXPECT_EQ(testing::unb64(answer["value"]["body"]), "[]");
  auto log = server.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target, "/rest/v1/rides?select=*");
  EXPECT_EQ(log[0].header("apikey"), testing::kTestKey);
  EXPECT_EQ(log[0].header("authorization"), "Bearer " + real_bearer);
  EXPECT_EQ(backend->pending().size(), 0u);
}

TEST_F(RiderCallTest, The65thConcurrentCallIsBusyUntilOneFinishes) {
  server.handle([this](const test_support::LoggedRequest&) { return held(); });
  auto request = rides_read();
  std::vector<std::shared_ptr<test_support::RecordingReply>> replies;
  for (int i = 0; i < 64; ++i) replies.push_back(start_call(request, call_id(i)));
  ASSERT_TRUE(server.wait_for_requests(64));
  EXPECT_EQ(backend->pending().size(), 64u);
  EXPECT_EQ(rider_call(request, call_id(64)), failed("busy"));
  EXPECT_EQ(server.request_count(), 64u);  // the refused call sent nothing
  EXPECT_EQ(cancel(call_id(0)), test_support::ok_value(nullptr));
  EXPECT_EQ(replies[0]->wait(), failed("cancelled"));
  server.handle([](const test_support::LoggedRequest&) {
    return test_support::ScriptedReply{200, {}, "[]"};
  });
  EXPECT_EQ(rider_call(request, call_id(64))["value"]["status"], 200);
  server.release_held();
  for (int i = 1; i < 64; ++i) EXPECT_EQ(replies[i]->wait(), failed("network")) << i;
  EXPECT_EQ(backend->pending().size(), 0u);
}

TEST_F(RiderCallTest, ARunningIdIsBusyAndReusableOnceAnswered) {
  server.handle([this](const test_support::LoggedRequest&) { return held(); });
  auto request = rides_read();
  auto first = start_call(request, call_id(1));
  ASSERT_TRUE(server.wait_for_requests(1));
  // The same id in another form is the same call.
  EXPECT_EQ(rider_call(request, "{00000000-0000-4000-8000-000000000001}"), failed("busy"));
  server.release_held();
  EXPECT_EQ(first->wait(), failed("network"));
  server.handle([](const test_support::LoggedRequest&) {
    return test_support::ScriptedReply{404, {}, R"({"message":"none"})"};
  });
  auto again = rider_call(request, "00000000000040008000000000000001");
  EXPECT_EQ(again["value"]["status"], 404);
  EXPECT_EQ(testing::unb64(again["value"]["body"]), R"({"message":"none"})");
}

TEST_F(RiderCallTest, ACancelWhileTheBodyArrivesAnswersCancelledAndDropsTheConnection) {
  server.handle([](const test_support::LoggedRequest&) {
    test_support::ScriptedReply reply{200, {}, std::string(200, 'x')};
    reply.mode = test_support::ScriptedReply::Mode::drip;
    reply.drip_interval = std::chrono::milliseconds(50);
    return reply;
  });
  auto reply = start_call(rides_read(), call_id(7));
  ASSERT_TRUE(server.wait_for_requests(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few bytes are in
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(cancel(call_id(7)), test_support::ok_value(nullptr));
  EXPECT_EQ(reply->wait(), failed("cancelled"));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  EXPECT_FALSE(backend->pending().contains(*parse_uuid(call_id(7))));
  EXPECT_TRUE(server.wait_for_closed_by_peer(1, std::chrono::seconds(5)));
  EXPECT_EQ(reply->count(), 1);
}

TEST_F(RiderCallTest, CancelOfAnIdNotRunningIsNullAndOfANonUuidInvalid) {
  EXPECT_EQ(cancel(call_id(99)), test_support::ok_value(nullptr));
  EXPECT_EQ(cancel("not-a-uuid"), failed("invalid"));
  EXPECT_EQ(rider_call(rides_read(), "0f8fad5b-d9cb-469f-a165-70867728950"), failed("invalid"));
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(RiderCallTest, AnUnreadableRequestIsRefusedByTheFrameworkBeforeAnythingIsSent) {
  auto extra = rides_read();
  extra["timeout"] = 5;
  auto refused = rider_call(extra);
  ASSERT_TRUE(refused.contains("message")) << refused.dump();
  EXPECT_EQ(
      refused["message"],
      "invalid args `request` for command `rider_call`: unknown field `timeout`, expected one "
      "of `method`, `path`, `query`, `headers`, `body`");

  // A member given twice is seen in the raw message, before the parsed value keeps the last.
  Dispatcher dispatcher(command_table(), app);
  const std::vector<std::string> repeated = {
      R"({"cmd":"rider_call","args":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","request":{"method":"GET","method":"GET","path":"/rest/v1/rides","query":"","headers":{}}}})",
      R"({"cmd":"rider_call","args":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","request":{"method":"GET","path":"/rest/v1/rides","query":"","headers":{"authorization":"Bearer a","authorization":"Bearer b"}}}})",
  };
  for (const auto& text : repeated) {
    auto reply = std::make_shared<test_support::RecordingReply>();
    dispatcher.dispatch_message(text, reply, nullptr);
    auto answer = reply->wait();
    ASSERT_TRUE(answer.contains("message")) << text;
    EXPECT_NE(answer["message"].get<std::string>().find("duplicate field"), std::string::npos);
  }
  // Text that is not UTF-8 never becomes a request.
  auto reply = std::make_shared<test_support::RecordingReply>();
  dispatcher.dispatch_message(
      "{\"cmd\":\"rider_call\",\"args\":{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\","
      "\"request\":{\"method\":\"GET\",\"path\":\"/rest/v1/rides\",\"query\":\"a=\xff\","
      "\"headers\":{}}}}",
      reply, nullptr);
  EXPECT_TRUE(reply->wait().contains("message"));
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(backend->pending().size(), 0u);
}

}  // namespace
}  // namespace velandro
