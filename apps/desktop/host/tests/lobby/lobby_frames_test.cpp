/*
 * Checks the rules between the page and the lobby socket without opening a connection. Outgoing
 * text goes through rebuild_outgoing_frame with the topic joined so far and a resolver that swaps
 * a handle for a token; the result is either a new frame with the topic joined afterwards, or an
 * error. Incoming text gets a plain yes or no. Expected frames are compared as exact text, so
 * their keys stand in alphabetical order, as nlohmann::json writes them. The last tests pin the
 * default limits and the form of the socket address.
 */
#include "lobby/lobby_frames.hpp"

#include <gtest/gtest.h>

#include "lobby/lobby.hpp"

namespace velandro {
namespace {

const std::string kHex(64, 'a');
// Built from kHex, which must stay above it: globals of one source file are initialised from top
// to bottom.
const std::string kTopic = "realtime:velandro-lobby-" + kHex;
const std::string kOtherTopic = "realtime:velandro-lobby-" + std::string(64, 'b');

// Stands for the token lookup and keeps two failures apart: a payload without a text handle is
// invalid, while a well-formed but unknown handle is a credential error. Only "handle-1" yields a
// token.
Result<SecretText> resolve(const nlohmann::json& payload) {
  if (!payload.is_object() || !payload.contains("access_token") ||
      !payload["access_token"].is_string())
    return HostError::invalid;
  if (payload["access_token"] != "handle-1") return HostError::credential;
  return SecretText("real-token");
}

// Builds a frame as the page would send it. Members of extra are laid over the three basic ones,
// so ref and join_ref are absent unless a case passes them.
std::string frame(const std::string& topic, const std::string& event, nlohmann::json payload,
                  nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json f = {{"topic", topic}, {"event", event}, {"payload", payload}};
  f.update(extra);
  return f.dump();
}

// A join that is accepted by default, with one switch for each flag the rules insist on. It asks
// for self true and the key "page-key" on purpose: kJoinSent has self false and an empty key,
// which shows that these are set by the host and not copied.
nlohmann::json join_payload(bool enabled = true, bool is_private = true) {
  return {{"access_token", "handle-1"},
          {"config",
           {{"broadcast", {{"self", true}}},
            {"presence", {{"enabled", enabled}, {"key", "page-key"}}},
            {"private", is_private}}}};
}

// A heartbeat whose text is exactly `size` bytes, through the length of its ref.
constexpr std::string_view kHeartbeatStart = R"({"topic":"phoenix","event":"heartbeat","ref":")";
// Subtracts the fixed text around the ref: for 8,192 that is 46 bytes before it and 2 after,
// leaving 8,144 letters. The size must be at least 48, or the unsigned subtraction wraps to a huge
// length.
std::string long_ref(std::size_t size) {
  return std::string(size - kHeartbeatStart.size() - 2, 'r');
}
std::string heartbeat_of_size(std::size_t size) {
  return std::string(kHeartbeatStart) + long_ref(size) + "\"}";
}

// What the service gets for the default join: the token in place of the handle, and the ack and
// postgres_changes members the page did not send.
const std::string kJoinSent =
    R"({"event":"phx_join","join_ref":"1","payload":{"access_token":"real-token","config":)"
    R"({"broadcast":{"ack":false,"self":false},"postgres_changes":[],"presence":{"enabled":true,)"
    R"("key":""},"private":true}},"ref":"1","topic":")" +
    kTopic + R"("})";

TEST(LobbyOutgoingFrames, EachAllowedFrameIsRebuiltAndEverythingElseRefused) {
  using Joined = std::optional<std::string>;
  // The variant holds either the exact text sent or the error. joined is the topic before the
  // frame and joined_after the one following it.
  struct Case {
    const char* name;
    Joined joined;
    std::string text;
    std::variant<std::string, HostError> expected;
    Joined joined_after;
  };
  const nlohmann::json refs = {{"ref", "1"}, {"join_ref", "1"}};
  // Accepted frames are built anew, not passed on: the heartbeat's payload {"x":1} becomes {}, a
  // missing ref or join_ref becomes null, a numeric ref 9 stays a number, and the payload of an
  // untrack is dropped. A join sets the topic and a leave clears it, after which a new join is
  // needed. Repeating the same join is allowed, but another topic while joined is not.
  const Case cases[] = {
      {"heartbeat", std::nullopt,
       R"({"topic":"phoenix","event":"heartbeat","payload":{"x":1},"ref":"7"})",
       std::string(
           R"({"event":"heartbeat","join_ref":null,"payload":{},"ref":"7","topic":"phoenix"})"),
       std::nullopt},
      {"join", std::nullopt, frame(kTopic, "phx_join", join_payload(), refs), kJoinSent, kTopic},
      {"the same join again", kTopic, frame(kTopic, "phx_join", join_payload(), refs), kJoinSent,
       kTopic},
      {"a join of another topic while joined", kTopic,
       frame(kOtherTopic, "phx_join", join_payload()), HostError::invalid, kTopic},
      {"a join with presence disabled", std::nullopt,
       frame(kTopic, "phx_join", join_payload(false)), HostError::invalid, std::nullopt},
      {"a join that is not private", std::nullopt,
       frame(kTopic, "phx_join", join_payload(true, false)), HostError::invalid, std::nullopt},
      {"a join without config", std::nullopt,
       frame(kTopic, "phx_join", {{"access_token", "handle-1"}}), HostError::invalid, std::nullopt},
      {"a join with upper-case hex", std::nullopt,
       frame("realtime:velandro-lobby-" + std::string(64, 'A'), "phx_join", join_payload()),
       HostError::invalid, std::nullopt},
      {"a join with 63 digits", std::nullopt,
       frame("realtime:velandro-lobby-" + std::string(63, 'a'), "phx_join", join_payload()),
       HostError::invalid, std::nullopt},
      {"a join of another channel", std::nullopt,
       frame("realtime:public-" + kHex, "phx_join", join_payload()), HostError::invalid,
       std::nullopt},
      {"a join with an unknown handle", std::nullopt,
       frame(kTopic, "phx_join",
             [] {
               // Starts from the accepted payload and changes one member, so the refusal can come
               // only from that.
               auto p = join_payload();
               p["access_token"] = "other";
               return p;
             }()),
       HostError::credential, std::nullopt},
      {"a join without a handle", std::nullopt,
       frame(kTopic, "phx_join",
             [] {
               // Without the member the resolver reports invalid, unlike the unknown handle above.
               auto p = join_payload();
               p.erase("access_token");
               return p;
             }()),
       HostError::invalid, std::nullopt},
      {"access_token", kTopic, frame(kTopic, "access_token", {{"access_token", "handle-1"}}),
       std::string(
           R"({"event":"access_token","join_ref":null,"payload":{"access_token":"real-token"},"ref":null,"topic":")" +
           kTopic + R"("})"),
       kTopic},
      {"access_token with a number for the handle", kTopic,
       frame(kTopic, "access_token", {{"access_token", 5}}), HostError::invalid, kTopic},
      {"access_token before a join", std::nullopt,
       frame(kTopic, "access_token", {{"access_token", "handle-1"}}), HostError::invalid,
       std::nullopt},
      {"track", kTopic,
       frame(kTopic, "presence",
             {{"type", "presence"}, {"event", "track"}, {"payload", {{"ready", true}}}},
             {{"ref", "3"}, {"join_ref", "1"}}),
       std::string(
           R"({"event":"presence","join_ref":"1","payload":{"event":"track","payload":{"ready":true},"type":"presence"},"ref":"3","topic":")" +
           kTopic + R"("})"),
       kTopic},
      {"track with an extra member", kTopic,
       frame(kTopic, "presence", {{"event", "track"}, {"payload", {{"ready", true}, {"x", 1}}}}),
       HostError::invalid, kTopic},
      {"track with ready false", kTopic,
       frame(kTopic, "presence", {{"event", "track"}, {"payload", {{"ready", false}}}}),
       HostError::invalid, kTopic},
      {"untrack with any payload", kTopic,
       frame(kTopic, "presence", {{"event", "untrack"}, {"payload", {{"name", "me"}}}}),
       std::string(
           R"({"event":"presence","join_ref":null,"payload":{"event":"untrack","type":"presence"},"ref":null,"topic":")" +
           kTopic + R"("})"),
       kTopic},
      {"presence before a join", std::nullopt, frame(kTopic, "presence", {{"event", "untrack"}}),
       HostError::invalid, std::nullopt},
      {"presence on another topic", kTopic, frame(kOtherTopic, "presence", {{"event", "untrack"}}),
       HostError::invalid, kTopic},
      {"leave", kTopic, frame(kTopic, "phx_leave", {{"x", 1}}, {{"ref", 9}}),
       std::string(R"({"event":"phx_leave","join_ref":null,"payload":{},"ref":9,"topic":")" +
                   kTopic + R"("})"),
       std::nullopt},
      {"leave before a join", std::nullopt, frame(kTopic, "phx_leave", {}), HostError::invalid,
       std::nullopt},
      {"broadcast", kTopic, frame(kTopic, "broadcast", {{"event", "x"}}), HostError::invalid,
       kTopic},
      {"a heartbeat on the lobby topic", kTopic, frame(kTopic, "heartbeat", {}), HostError::invalid,
       kTopic},
      {"not JSON", std::nullopt, "{nope", HostError::invalid, std::nullopt},
      {"not an object", std::nullopt, R"(["phoenix","heartbeat"])", HostError::invalid,
       std::nullopt},
      {"topic not a text", std::nullopt, R"({"topic":1,"event":"heartbeat"})", HostError::invalid,
       std::nullopt},
      {"no event", std::nullopt, R"({"topic":"phoenix"})", HostError::invalid, std::nullopt},
      {"nested too deep", std::nullopt,
       R"({"topic":"phoenix","event":"heartbeat","ref":)" + std::string(40, '[') +
           std::string(40, ']') + "}",
       HostError::invalid, std::nullopt},
      {"8,193 bytes", std::nullopt, heartbeat_of_size(8193), HostError::invalid, std::nullopt},
      {"8,192 bytes", std::nullopt, heartbeat_of_size(8192),
       R"({"event":"heartbeat","join_ref":null,"payload":{},"ref":")" + long_ref(8192) +
           R"(","topic":"phoenix"})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto rebuilt = rebuild_outgoing_frame(c.text, c.joined, resolve);
    if (std::holds_alternative<HostError>(c.expected)) {
      // The message after the check is evaluated only when the check fails, that is when a frame
      // exists to be read.
      ASSERT_FALSE(rebuilt.ok()) << c.name << ": " << rebuilt->text.view();
      EXPECT_EQ(rebuilt.error(), std::get<HostError>(c.expected)) << c.name;
      // A refused frame gives no new topic, so joined_after is not compared for these cases.
      continue;
    }
    ASSERT_TRUE(rebuilt.ok()) << c.name;
    EXPECT_EQ(rebuilt->text.view(), std::get<std::string>(c.expected)) << c.name;
    EXPECT_EQ(rebuilt->joined_topic, c.joined_after) << c.name;
  }
}

TEST(LobbyIncomingFrames, OnlyTheListedEventsWithoutTokensReachThePage) {
  // passes says whether the text may go on to the page.
  struct Case {
    std::string text;
    bool passes;
  };
  // An event has to match a listed name exactly, so "PHX_REPLY" is stopped. A token name stops the
  // frame at any depth, even inside a plain text value. Broken JSON and frames that are not
  // objects are stopped too. The last case nests 5,000 arrays and still passes, whereas 40 levels
  // are too many for an outgoing frame.
  const Case cases[] = {
      {R"({"event":"presence_state","topic":"t","payload":{"a":{"metas":[{"ready":true}]}},"ref":null})",
       true},
      {R"({"event":"presence_diff","topic":"t","payload":{"joins":{},"leaves":{}}})", true},
      {R"({"event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"1"})", true},
      {R"({"event":"phx_error","payload":{}})", true},
      {R"({"event":"phx_close","payload":{}})", true},
      {R"({"event":"system","payload":{"status":"ok"}})", true},
      {R"({"event":"broadcast","payload":{}})", false},
      {R"({"event":"postgres_changes","payload":{}})", false},
      {R"({"event":"presence_state","payload":{"x":{"metas":[{"refresh_token":"r"}]}}})", false},
      {R"({"event":"phx_reply","payload":{"response":{"access_token":"t"}}})", false},
      {R"({"event":"phx_reply","payload":"mentions access_token in a text"})", false},
      {R"({"event":"PHX_REPLY"})", false},
      {R"({"event":1})", false},
      {R"({"payload":{}})", false},
      {R"(["phx_reply"])", false},
      {R"({"event":"phx_reply")", false},
      {"not json", false},
      {R"({"event":"phx_reply","payload":)" + std::string(5000, '[') + std::string(5000, ']') + "}",
       true},
  };
  // The nested case is over 10,000 characters long, so a failure prints only the first 80.
  for (const auto& c : cases)
    EXPECT_EQ(passes_incoming_frame(c.text), c.passes) << c.text.substr(0, 80);
}

TEST(LobbyLimits, TheDefaultsAreTheProductValues) {
  // Default construction matters here: tests elsewhere shorten single timings and rely on the
  // rest.
  const LobbyTimings timings;
  EXPECT_EQ(timings.connect, std::chrono::seconds(12));
  EXPECT_EQ(timings.write, std::chrono::seconds(10));
  EXPECT_EQ(timings.close, std::chrono::seconds(1));
  EXPECT_EQ(kLobbyQueueCapacity, 16u);
  EXPECT_EQ(kOutgoingFrameLimit, 8192u);
  EXPECT_EQ(kIncomingFrameLimit, 262144u);
}

TEST(LobbySocketUrl, TheAddressCarriesTheKeyAndTheProtocolVersion) {
  // The plus in the key is escaped as %2B, because a bare plus in a query is commonly read as a
  // space.
  EXPECT_EQ(lobby_socket_url({"https://p.velandro.test", "sb_publishable_a+b"}),
            "wss://p.velandro.test/realtime/v1/websocket?apikey=sb_publishable_a%2Bb&vsn=1.0.0");
  // An explicit port is carried over unchanged.
  EXPECT_EQ(lobby_socket_url({"https://p.velandro.test:8443", "k"}),
            "wss://p.velandro.test:8443/realtime/v1/websocket?apikey=k&vsn=1.0.0");
  // The scheme follows the backend's: https gives wss and http gives ws, while any other, such as
  // ftp below, gives no address.
  EXPECT_EQ(lobby_socket_url({"http://127.0.0.1:1", "k"}),
            "ws://127.0.0.1:1/realtime/v1/websocket?apikey=k&vsn=1.0.0");
  EXPECT_EQ(lobby_socket_url({"ftp://x", "k"}), std::nullopt);
  EXPECT_TRUE(is_lobby_topic(kTopic));
  // The prefix "realtime:velandro-lobby-" has 24 characters and the hex part 64.
  EXPECT_EQ(kTopic.size(), 88u);
}

}  // namespace
}  // namespace velandro
