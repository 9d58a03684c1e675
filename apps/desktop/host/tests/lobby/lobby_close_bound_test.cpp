// A realtime service that completes the handshake and then never reads again: the orderly close
// cannot complete, so the connection ends when its close time is up.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "../backend/gateway_fixture.hpp"
#include "../support/recording_channels.hpp"
#include "lobby/lobby.hpp"

namespace velandro {
namespace {

using test_support::ok_value;

constexpr const char* kId = "5a0e8a1c-3b4d-4e5f-8a6b-7c8d9e0f1a2b";

// The handshake answer's Sec-WebSocket-Accept for a client key (RFC 6455, section 4.2.2).
std::string websocket_accept(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
  // SHA-1 fills 20 bytes of the larger buffer, and only those are encoded.
  return base64_encode(std::span<const std::uint8_t>(digest, length));
}

class LobbyCloseBoundTest : public testing::GatewayFixture {
 protected:
  LobbyCloseBoundTest() { place_lobby(); }
  // Builds the Lobby from the timings as they stand now. A test that changes timings has to call
  // this again, and app.lobby is pointed at the new object because the old one is destroyed.
  void place_lobby() {
    LobbyOptions options;
    options.timings = timings;
    options.ca_file = server.ca_file();
    options.resolve = {server.resolve_entry()};
    lobby = std::make_unique<Lobby>(options);
    app.lobby = lobby.get();
  }
  // Runs one command and blocks until its reply arrives; what the connection reports later goes to
  // channels.
  nlohmann::json call(const std::string& name, nlohmann::json args) {
    Dispatcher dispatcher(command_table(), app);
    auto reply = std::make_shared<test_support::RecordingReply>();
    dispatcher.dispatch(name, std::move(args), reply, channels);
    return reply->wait();
  }

  // Has to run before open(), since the handshake is answered by the handler in place when the
  // request comes.
  void answer_the_handshake_then_stay_silent() {
    server.handle([](const test_support::LoggedRequest& request) {
      test_support::ScriptedReply reply;
      reply.status = 101;
      reply.headers = {{"Upgrade", "websocket"},
                       {"Connection", "Upgrade"},
                       {"Sec-WebSocket-Accept",
                        websocket_accept(request.header("sec-websocket-key").value_or(""))}};
      reply.mode = test_support::ScriptedReply::Mode::declare_length_only;  // then silence
      return reply;
    });
  }
  nlohmann::json open() {
    return call("lobby_open",
                {{"id", kId}, {"events", nlohmann::json::object({{"__channel", 1u}})}});
  }

  LobbyTimings timings;
  std::unique_ptr<Lobby> lobby;
  std::shared_ptr<test_support::RecordingChannels> channels =
      std::make_shared<test_support::RecordingChannels>();
};

TEST_F(LobbyCloseBoundTest, AServiceThatNeverAnswersTheCloseIsLeftAfterTheCloseTime) {
  answer_the_handshake_then_stay_silent();
  ASSERT_EQ(open(), ok_value(nullptr));
  ASSERT_TRUE(channels->wait_for_kind(1, "open"));
  auto log = server.log();
  // Exactly one request: the handshake was not repeated.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target,
            "/realtime/v1/websocket?apikey=" + std::string(testing::kTestKey) + "&vsn=1.0.0");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(call("lobby_close", {{"id", kId}}), ok_value(nullptr));
  ASSERT_TRUE(channels->wait_for_kind(1, "closed", std::chrono::seconds(5)));
  const auto took = std::chrono::steady_clock::now() - started;
  // The default close time is one second. The lower bound shows that the close was really waited
  // for, the upper that it did not wait much longer.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::milliseconds(4000));
  EXPECT_EQ(channels->count_kind(1, "closed"), 1);
  // Comes after the checks, because letting the held connection go sooner could end it for a
  // reason other than the close time.
  server.release_held();
}

TEST_F(LobbyCloseBoundTest, AWriteThatCannotFinishInTimeDropsTheSocket) {
  // Replaces the default of ten seconds, and takes effect only through the place_lobby() that
  // follows.
  timings.write = std::chrono::milliseconds(500);
  place_lobby();
  answer_the_handshake_then_stay_silent();
  ASSERT_EQ(open(), ok_value(nullptr));
  ASSERT_TRUE(channels->wait_for_kind(1, "open"));
  // Frames of 8 KiB until the unread socket's buffers are full and a write stalls.
  const std::string frame =
      R"({"topic":"phoenix","event":"heartbeat","ref":")" + std::string(8000, 'r') + R"("})";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (channels->count_kind(1, "closed") == 0 && std::chrono::steady_clock::now() < give_up) {
    // The frame is 46 bytes of opening, 8,000 of ref and 2 of closing: 8,048, just inside the
    // limit of 8,192, so a refusal is not about its size.
    auto answer = call("lobby_send", {{"id", kId}, {"data", frame}});
    // A refusal means the frame was not taken, so the loop rests briefly before it offers the next
    // one.
    if (answer != ok_value(nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Also fails the test when the loop above ran out its 60 seconds without a close.
  ASSERT_TRUE(channels->wait_for_kind(1, "closed", std::chrono::seconds(2)));
  // Leaves time for a second "closed" to turn up before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(channels->count_kind(1, "closed"), 1);
  // The page has not closed the lobby, so the id still holds its slot and the answer is "busy",
  // not "cancelled".
  EXPECT_EQ(call("lobby_send", {{"id", kId}, {"data", frame}}), test_support::failed("busy"));
  server.release_held();
}

}  // namespace
}  // namespace velandro
