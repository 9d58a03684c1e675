// The lobby proxy against the local backend's realtime service: the page's frames through the
// host's rules, the service's frames through the host's filter, and the connection's life.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <thread>

#include "../support/command_fixture.hpp"
#include "../support/local_backend.hpp"
#include "../support/recording_channels.hpp"
#include "../vault/vault_fixture.hpp"
#include "common/base64.hpp"
#include "lobby/lobby.hpp"
#include "provider/pkce.hpp"
#include "vault/ingest_session.hpp"

namespace velandro {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using test_support::failed;
using test_support::ok_value;

constexpr const char* kFirst = "5a0e8a1c-3b4d-4e5f-8a6b-7c8d9e0f1a2b";
constexpr const char* kSecond = "6b1f9b2d-4c5e-4f60-9b7c-8d9e0f1a2b3c";
const std::string kTopic = "realtime:velandro-lobby-" + std::string(64, 'c');

// A join in the form the page sends it, already with the values the host would force. What goes
// into access_token depends on the sender: the page puts its handle there, a direct client a real
// token.
nlohmann::json join_frame(const std::string& handle, const std::string& topic = kTopic) {
  return {{"topic", topic},
          {"event", "phx_join"},
          {"payload",
           {{"access_token", handle},
            {"config",
             {{"broadcast", {{"ack", false}, {"self", false}}},
              {"presence", {{"enabled", true}, {"key", ""}}},
              {"private", true}}}}},
          {"ref", "1"},
          {"join_ref", "1"}};
}
// Announces the rider as ready. Its join_ref matches that of join_frame, so the track belongs to
// that join.
nlohmann::json track_frame() {
  return {{"topic", kTopic},
          {"event", "presence"},
          {"payload", {{"type", "presence"}, {"event", "track"}, {"payload", {{"ready", true}}}}},
          {"ref", "2"},
          {"join_ref", "1"}};
}
const nlohmann::json kHeartbeat = {
    {"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", {}}, {"ref", "9"}};

// A realtime client of the local backend of its own, holding a real token: another rider.
class DirectClient {
 public:
  // Connects and shakes hands with blocking calls that throw on failure, so a constructed client
  // is ready to send. The io thread starts only afterwards, and from then on the socket is used on
  // that thread alone.
  DirectClient(const test_support::LocalBackend& server, const std::string& path)
      : tls_(asio::ssl::context::tls_client), ws_(io_, tls_) {
    tls_.load_verify_file(server.ca_file());
    tls_.set_verify_mode(asio::ssl::verify_peer);
    // Sets the server name for TLS by hand, since the connection below goes straight to the
    // loopback address and looks up no name.
    SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), server.host().c_str());
    beast::get_lowest_layer(ws_).connect(
        asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));
    ws_.next_layer().handshake(asio::ssl::stream_base::client);
    ws_.handshake(server.host() + ":" + std::to_string(server.port()), path);
    // Must come before the thread starts: io_.run() returns at once when nothing is pending.
    read();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~DirectClient() {
    // Closing the TCP layer fails the pending read, which is then not started again, so run() is
    // left without work and the join can finish. It is posted so that the socket is still touched
    // only on its own thread.
    asio::post(io_, [this] { beast::get_lowest_layer(ws_).close(); });
    thread_.join();
  }
  // Blocks until the write has completed, so a caller's frames go out in order and two writes
  // never overlap, which the stream does not allow. A failed write releases the caller too and is
  // not reported. The shared text keeps the buffer alive while the write runs.
  void send(const nlohmann::json& frame) {
    std::promise<void> sent;
    auto text = std::make_shared<std::string>(frame.dump());
    asio::post(io_, [&, text] {
      ws_.async_write(asio::buffer(*text),
                      [&, text](beast::error_code, std::size_t) { sent.set_value(); });
    });
    sent.get_future().wait();
  }

 private:
  // Keeps the socket drained and throws away what arrives; the first error ends the chain.
  void read() {
    ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
      if (error) return;
      buffer_.consume(buffer_.size());
      read();
    });
  }
  asio::io_context io_;
  asio::ssl::context tls_;
  // Refers to io_ and tls_, so it is declared after them and destroyed before them.
  beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
  beast::flat_buffer buffer_;
  std::thread thread_;
};

class LobbyProxyTest : public ::testing::Test {
 protected:
  // The backend comes from server, which is therefore declared first.
  LobbyProxyTest() : backend(server.load_backend()) {
    app.runtime = &runtime;
    app.backend = backend.get();
    app.vault = &vault.vault;
    place_lobby();
  }
  // The Lobby as setup places it, over the current timings.
  void place_lobby() {
    // options() copies the timings, so a test that changes them has to place the Lobby again.
    lobby = std::make_unique<Lobby>(options());
    app.lobby = lobby.get();
  }
  ~LobbyProxyTest() override {
    // Connections end before the runtime stops, as at the app's exit.
    (void)call("lobby_close", {{"id", kFirst}});
    (void)call("lobby_close", {{"id", kSecond}});
    // Waits up to three seconds for each channel a test opened. A timeout is ignored, as this is
    // clean-up and not a check.
    for (auto channel : opened_)
      channels->wait_for_kind(channel, "closed", std::chrono::seconds(3));
    runtime.shutdown();
  }
  LobbyOptions options() {
    LobbyOptions o;
    o.ca_file = server.ca_file();
    o.resolve = {server.resolve_entry()};
    o.timings = timings;
    return o;
  }

  // Dispatches one command and blocks for its answer. Connection events go to the shared channels
  // and are awaited separately.
  nlohmann::json call(const std::string& name, nlohmann::json args) {
    Dispatcher dispatcher(command_table(), app);
    auto reply = std::make_shared<test_support::RecordingReply>();
    dispatcher.dispatch(name, std::move(args), reply, channels);
    return reply->wait();
  }
  nlohmann::json open(const std::string& id, std::uint64_t channel) {
    // Noted before the command runs, so the destructor waits for this channel even when a test
    // stops early.
    opened_.push_back(channel);
    return call("lobby_open", {{"id", id}, {"events", {{"__channel", channel}}}});
  }
  nlohmann::json send(const std::string& id, const nlohmann::json& frame) {
    // The frame travels as text inside the command's own JSON, so it is serialised twice.
    return call("lobby_send", {{"id", id}, {"data", frame.dump()}});
  }
  // A rider signed in through the backend's browser flow: the real session, ingested.
  struct Rider {
    // What the backend issued, kept so that tests can look for it in the traffic. The handle below
    // is what the page holds in its place.
    std::string real_token;
    std::string handle;
  };
  // Runs the PKCE flow: the challenge goes out with the authorize request, the code comes back in
  // the redirect, and the verifier with that code buys the session. Each call signs in anew.
  Rider sign_in() {
    auto secrets = make_sign_in_secrets();
    auto redirect = server.request(
        "GET",
        "/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A9%2Fcb"
        "&code_challenge=" +
            secrets->challenge + "&code_challenge_method=s256");
    const std::string location = test_support::LocalBackend::header_of(redirect, "location");
    // Takes everything after "code=", so a location ending in "?code=abc" gives "abc". This relies
    // on the code being the last parameter.
    const std::string code = location.substr(location.find("code=") + 5);
    auto reply = server.request(
        "POST", "/auth/v1/token?grant_type=pkce",
        nlohmann::json{{"auth_code", code}, {"code_verifier", secrets->verifier}}.dump(),
        {{"apikey", SecretText(server.publishable_key())}});
    auto session = nlohmann::json::parse(reply.body.view());
    // The real token has to be copied before ingesting, because ingest_session replaces it in this
    // same object and the next read yields the handle.
    Rider rider{session["access_token"], ""};
    if (!ingest_session(vault.vault, session).ok()) throw std::runtime_error("ingest");
    rider.handle = session["access_token"];
    return rider;
  }
  std::string socket_path() {
    return "/realtime/v1/websocket?apikey=" + server.publishable_key() + "&vsn=1.0.0";
  }
  // True when a channel message carries a frame with this event. The kind is tested first because
  // "open" and "closed" are not frames, and parsing without exceptions turns broken text into a
  // plain false.
  static bool event_is(const nlohmann::json& message, std::string_view event) {
    if (message["kind"] != "message") return false;
    auto frame = nlohmann::json::parse(message["data"].get<std::string>(), nullptr, false);
    return frame.is_object() && frame["event"] == event;
  }
  // The frames the backend received on its sockets.
  std::vector<std::string> frames_received() {
    std::vector<std::string> frames;
    // Kept in a named variable, since looping over a member of the temporary log would leave the
    // loop with a dangling reference.
    const auto log = server.log();
    for (const auto& entry : log["entries"]) {
      if (entry["kind"] == "frame") frames.push_back(entry["text"]);
    }
    return frames;
  }

  test_support::LocalBackend server;
  LobbyTimings timings;
  std::unique_ptr<Backend> backend;
  testing::VaultFixture vault;
  Runtime runtime;
  std::unique_ptr<Lobby> lobby;
  HostApp app;
  std::shared_ptr<test_support::RecordingChannels> channels =
      std::make_shared<test_support::RecordingChannels>();

 private:
  std::vector<std::uint64_t> opened_;
};

TEST_F(LobbyProxyTest, ARiderJoinsWithTheRealTokenAndSeesAnotherRidersPresence) {
  const Rider rider = sign_in();
  ASSERT_EQ(open(kFirst, 1), ok_value(nullptr));
  ASSERT_TRUE(channels->wait_for_kind(1, "open"));
  EXPECT_EQ(send(kFirst, kHeartbeat), ok_value(nullptr));
  EXPECT_EQ(send(kFirst, join_frame(rider.handle)), ok_value(nullptr));
  // The heartbeat gets a phx_reply too, so the ref "1" is what ties this answer to the join.
  ASSERT_TRUE(channels->wait_for(1, [](const nlohmann::json& m) {
    return event_is(m, "phx_reply") &&
           m["data"].get<std::string>().find(R"("status":"ok")") != std::string::npos &&
           m["data"].get<std::string>().find(R"("ref":"1")") != std::string::npos;
  }));
  EXPECT_EQ(send(kFirst, track_frame()), ok_value(nullptr));
  ASSERT_TRUE(channels->wait_for(1, [](const nlohmann::json& m) {
    return event_is(m, "presence_diff") &&
           m["data"].get<std::string>().find("ready") != std::string::npos;
  }));

  // What reached the service: the page's frames rebuilt, the join with the real token.
  const auto frames = frames_received();
  // Stops here when frames are missing, before they are read by index.
  ASSERT_GE(frames.size(), 3u);
  // The missing join_ref was added as null, and the keys are in the host's order.
  EXPECT_EQ(frames[0],
            R"({"event":"heartbeat","join_ref":null,"payload":{},"ref":"9","topic":"phoenix"})");
  // The handle is replaced by the real token and the empty postgres_changes list is added by the
  // host.
  EXPECT_EQ(frames[1],
            R"({"event":"phx_join","join_ref":"1","payload":{"access_token":")" + rider.real_token +
                R"(","config":{"broadcast":{"ack":false,"self":false},"postgres_changes":[],)"
                R"("presence":{"enabled":true,"key":""},"private":true}},"ref":"1","topic":")" +
                kTopic + R"("})");

  // Another rider, a client of the service directly, joins and tracks: the page sees it.
  const Rider other = sign_in();
  // The rider's own track has already caused a presence_diff with "ready". Counting the messages
  // so far lets the wait below start behind it and match only the newcomer's.
  const auto seen_before = channels->messages(1).size();
  DirectClient direct(server, socket_path());
  auto direct_join = join_frame("", kTopic);
  // The direct client does not pass through the host, so it has to present the real token itself.
  direct_join["payload"]["access_token"] = other.real_token;
  direct.send(direct_join);
  direct.send(track_frame());
  // A presence diff with the other rider's join, after everything seen so far.
  ASSERT_TRUE(channels->wait_for(
      1,
      [](const nlohmann::json& m) {
        return event_is(m, "presence_diff") &&
               m["data"].get<std::string>().find("ready") != std::string::npos;
      },
      std::chrono::seconds(10), seen_before));
  for (const auto& message : channels->messages(1)) {
    const std::string text = message.dump();
    // Neither token may appear in anything the page was sent, whatever the kind of message.
    EXPECT_EQ(text.find(rider.real_token), std::string::npos);
    EXPECT_EQ(text.find(other.real_token), std::string::npos);
  }
  EXPECT_EQ(channels->count_kind(1, "open"), 1);
  EXPECT_EQ(channels->count_kind(1, "closed"), 0);
}

TEST_F(LobbyProxyTest, FramesTheFilterStopsNeverReachThePage) {
  const Rider rider = sign_in();
  ASSERT_EQ(open(kFirst, 1), ok_value(nullptr));
  ASSERT_TRUE(channels->wait_for_kind(1, "open"));
  EXPECT_EQ(send(kFirst, join_frame(rider.handle)), ok_value(nullptr));
  ASSERT_TRUE(
      channels->wait_for(1, [](const nlohmann::json& m) { return event_is(m, "phx_reply"); }));
  // From here each frame is one the filter has to stop, for its event, for a token inside it or
  // because it is not JSON.
  server.realtime({{"kind", "broadcast"}});
  server.realtime({{"kind", "token-frame"}});
  server.realtime({{"kind", "text"}, {"text", "not json"}});
  server.realtime({{"kind", "text"}, {"text", R"({"event":"postgres_changes","payload":{}})"}});
  server.realtime(
      {{"kind", "text"}, {"text", R"({"event":"system","payload":{"access_token":"x"}})"}});
  // A frame that may pass, sent last. Frames of one socket arrive in order, so once the marker is
  // seen the earlier ones have been handled and their absence means something.
  const std::string marker =
      R"({"event":"presence_state","payload":{"marker":{"metas":[]}},"ref":null,"topic":")" +
      kTopic + R"("})";
  server.realtime({{"kind", "text"}, {"text", marker}});
  // The comparison is with the exact text: a frame that passes is handed on unchanged.
  ASSERT_TRUE(channels->wait_for(
      1, [&](const nlohmann::json& m) { return m["kind"] == "message" && m["data"] == marker; }));
  for (const auto& message : channels->messages(1)) {
    if (message["kind"] != "message") continue;
    const std::string data = message["data"];
    EXPECT_FALSE(event_is(message, "broadcast")) << data;
    EXPECT_FALSE(event_is(message, "postgres_changes")) << data;
    EXPECT_EQ(data.find("refresh_token"), std::string::npos) << data;
    EXPECT_EQ(data.find("access_token"), std::string::npos) << data;
    EXPECT_NE(data, "not json");
  }
  EXPECT_EQ(channels->count_kind(1, "closed"), 0);  // dropped frames leave the socket open
}

TEST_F(LobbyProxyTest, ABinaryOversizeOrDroppedSocketClosesOnceAndTheSlotAnswersBusy) {
  const Rider rider = sign_in();
  for (const char* fault : {"binary", "oversize", "drop"}) {
    SCOPED_TRACE(fault);
    // Every fault gets a channel of its own, so the counts of one round are not mixed with those
    // of another, although the id stays the same.
    const std::uint64_t channel = std::string_view(fault) == "binary"     ? 11
                                  : std::string_view(fault) == "oversize" ? 12
                                                                          : 13;
    ASSERT_EQ(open(kFirst, channel), ok_value(nullptr));
    ASSERT_TRUE(channels->wait_for_kind(channel, "open"));
    EXPECT_EQ(send(kFirst, join_frame(rider.handle)), ok_value(nullptr));
    ASSERT_TRUE(channels->wait_for(
        channel, [](const nlohmann::json& m) { return event_is(m, "phx_reply"); }));
    server.realtime({{"kind", fault}});
    ASSERT_TRUE(channels->wait_for_kind(channel, "closed"));
    // Leaves time for a second "closed" to turn up before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(channels->count_kind(channel, "closed"), 1);
    EXPECT_EQ(channels->messages(channel).back()["kind"], "closed");
    for (const auto& message : channels->messages(channel))
      EXPECT_EQ(message.dump().find("xxxxxxxx"), std::string::npos);  // no oversize padding
    // The slot keeps its id until the page lets go: the queue has no reader any more.
    EXPECT_EQ(send(kFirst, kHeartbeat), failed("busy"));
  }
  // Only this close gives the slot up, which turns the answer to a later send from "busy" into
  // "cancelled".
  EXPECT_EQ(call("lobby_close", {{"id", kFirst}}), ok_value(nullptr));
  EXPECT_EQ(send(kFirst, kHeartbeat), failed("cancelled"));
}

TEST_F(LobbyProxyTest, AHandshakeThatNeverCompletesClosesWithoutOpenAfterTheConnectTime) {
  // Short enough for a test, and far from the default of 12 seconds, so the bounds below show that
  // this value was used.
  timings.connect = std::chrono::milliseconds(700);
  place_lobby();
  // Has to be set before the open, whose handshake it holds up.
  server.realtime({{"kind", "stall-handshake"}});
  const auto started = std::chrono::steady_clock::now();
  // The command succeeds before the connection stands; how that turns out is told on the channel.
  ASSERT_EQ(open(kFirst, 1), ok_value(nullptr));
  // While it connects nothing reads the queue: 16 frames wait, the 17th is refused.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(send(kFirst, kHeartbeat), ok_value(nullptr)) << i;
  EXPECT_EQ(send(kFirst, kHeartbeat), failed("busy"));
  ASSERT_TRUE(channels->wait_for_kind(1, "closed"));
  const auto took = std::chrono::steady_clock::now() - started;
  // Allows 50 ms below the 700 ms set, so small timer differences do not fail the test.
  EXPECT_GE(took, std::chrono::milliseconds(650));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_EQ(channels->count_kind(1, "open"), 0);
  // The close is the only message on the channel, so no "open" and no frame came before it.
  EXPECT_EQ(channels->messages(1).size(), 1u);
}

TEST_F(LobbyProxyTest, ASecondOpenClosesTheFirstAndCloseEndsWithinItsBound) {
  const Rider rider = sign_in();
  ASSERT_EQ(open(kFirst, 1), ok_value(nullptr));
  ASSERT_TRUE(channels->wait_for_kind(1, "open"));
  EXPECT_EQ(send(kFirst, join_frame(rider.handle)), ok_value(nullptr));
  // There is one slot, so opening a second id pushes out the first, which then answers "cancelled"
  // below.
  ASSERT_EQ(open(kSecond, 2), ok_value(nullptr));
  ASSERT_TRUE(channels->wait_for_kind(1, "closed"));
  ASSERT_TRUE(channels->wait_for_kind(2, "open"));
  EXPECT_EQ(send(kFirst, kHeartbeat), failed("cancelled"));
  // The new connection has joined nothing yet.
  EXPECT_EQ(send(kSecond, track_frame()), failed("invalid"));
  // The topic joined on the first connection did not carry over, so this one needs its own join
  // before the track is accepted.
  EXPECT_EQ(send(kSecond, join_frame(rider.handle)), ok_value(nullptr));
  EXPECT_EQ(send(kSecond, track_frame()), ok_value(nullptr));
  // Joining the same topic again is allowed, so the frame gets as far as the token lookup and
  // fails there with "credential", not "invalid".
  EXPECT_EQ(send(kSecond, join_frame("eyJ0eXAiOiJsb2NhbCJ9.unknown.handle")), failed("credential"));

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(call("lobby_close", {{"id", kSecond}}), ok_value(nullptr));
  ASSERT_TRUE(channels->wait_for_kind(2, "closed", std::chrono::seconds(3)));
  // The default close time of one second plus half a second of slack.
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            timings.close + std::chrono::milliseconds(500));
  EXPECT_EQ(channels->count_kind(2, "closed"), 1);
  EXPECT_EQ(send(kSecond, kHeartbeat), failed("cancelled"));
}

TEST_F(LobbyProxyTest, CommandsRefuseBadIdsAndFramesWithoutAConnection) {
  EXPECT_EQ(
      call("lobby_open", {{"id", "nope"}, {"events", nlohmann::json::object({{"__channel", 1u}})}}),
      failed("invalid"));
  // The id is well formed, but no connection holds it, which is "cancelled" and not "invalid".
  EXPECT_EQ(send(kFirst, kHeartbeat), failed("cancelled"));
  EXPECT_EQ(call("lobby_send", {{"id", "nope"}, {"data", "{}"}}), failed("invalid"));
  // Closing what is not open succeeds, so the page may close without knowing the state; the
  // fixture's destructor relies on this too.
  EXPECT_EQ(call("lobby_close", {{"id", kFirst}}), ok_value(nullptr));
  EXPECT_EQ(call("lobby_close", {{"id", "nope"}}), failed("invalid"));
  ASSERT_EQ(open(kFirst, 1), ok_value(nullptr));
  // Serialised, this is 8,201 characters and two quotes: 8,203 bytes, over the limit of 8,192, and
  // a text is no frame object anyway.
  EXPECT_EQ(send(kFirst, nlohmann::json("x" + std::string(8200, 'y'))), failed("invalid"));
  EXPECT_EQ(call("lobby_close", {{"id", kSecond}}), ok_value(nullptr));  // another id: no error
  // Shows that closing the other id left this connection in place.
  EXPECT_EQ(send(kFirst, kHeartbeat), ok_value(nullptr));
  EXPECT_EQ(call("lobby_close", {{"id", kFirst}}), ok_value(nullptr));
  // The connection has to be gone before the slot is poisoned, as the commands refuse to work
  // afterwards and could no longer close it.
  ASSERT_TRUE(channels->wait_for_kind(1, "closed"));
  // What lock() returns lasts only for this statement, so the slot is not still held when the next
  // commands run. From here open, send and close all answer "busy".
  lobby->slot().lock()->poison();
  EXPECT_EQ(send(kFirst, kHeartbeat), failed("busy"));
  EXPECT_EQ(call("lobby_open",
                 {{"id", kSecond}, {"events", nlohmann::json::object({{"__channel", 2u}})}}),
            failed("busy"));
  EXPECT_EQ(call("lobby_close", {{"id", kFirst}}), failed("busy"));
}

}  // namespace
}  // namespace velandro
