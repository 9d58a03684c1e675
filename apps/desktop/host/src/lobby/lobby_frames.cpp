/*
 * Guards both directions of the realtime link between the page and the lobby. Outgoing text is
 * parsed, matched against a short list of allowed forms and written anew from fixed parts, so the
 * page's payload serves only as evidence for the choice. No state is kept here: the joined topic
 * comes in as an argument and goes back in the result, and the caller must pass it to the next
 * call. Incoming text is only judged, not altered.
 */
#include "lobby/lobby_frames.hpp"

#include <array>

#include "common/form_encoding.hpp"

namespace velandro {
namespace {

// Page frames are a few levels deep; deeper input is refused rather than walked.
constexpr std::size_t kFrameDepthLimit = 16;

using json = nlohmann::json;

// Parses without building anything below the depth limit; nothing for non-JSON or deeper text.
std::optional<json> parse_shallow(std::string_view text, std::size_t depth_limit) {
  // Depth counts the containers around a value, so a number inside 17 nested arrays reports 17 and
  // trips a limit of 16. The flag stays set, which makes the callback drop everything that
  // follows.
  bool too_deep = false;
  json::parser_callback_t check = [&](int depth, json::parse_event_t, json&) {
    if (static_cast<std::size_t>(depth) > depth_limit) too_deep = true;
    return !too_deep;
  };
  // The false argument turns syntax errors into a discarded value instead of an exception.
  json parsed = json::parse(text, check, false);
  if (parsed.is_discarded() || too_deep) return std::nullopt;
  return parsed;
}

// Points into `object`, so the result must not outlive it. A value that is not an object counts as
// having no members, which lets lookups be chained without type checks.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The type is tested first because converting another type to bool throws; 1 and "true" do not
// count as true.
bool is_true(const json* value) { return value != nullptr && value->is_boolean() && *value; }

bool join_asks_for_private_presence(const json& payload) {
  const json* config = member(payload, "config");
  if (config == nullptr) return false;
  const json* presence = member(*config, "presence");
  return is_true(member(*config, "private")) && presence != nullptr &&
         is_true(member(*presence, "enabled"));
}

// The inner payload is compared whole, so {"ready":true,"x":1} is refused. An event that is not
// text simply compares unequal.
bool is_ready_track(const json& payload) {
  const json* event = member(payload, "event");
  const json* inner = member(payload, "payload");
  return event != nullptr && *event == "track" && inner != nullptr &&
         *inner == json{{"ready", true}};
}

bool is_untrack(const json& payload) {
  const json* event = member(payload, "event");
  return event != nullptr && *event == "untrack";
}

// The join's config, fixed whatever the page asked for beyond private presence.
json join_config() {
  return {{"broadcast", {{"ack", false}, {"self", false}}},
          {"postgres_changes", json::array()},
          {"presence", {{"enabled", true}, {"key", ""}}},
          {"private", true}};
}

// The frame text with the real token in its payload; the DOM's copy is zeroed.
SecretText with_token(json frame, const SecretText& token) {
  // Callers must have set the payload to an object by now; assigning it later would drop the
  // token.
  frame["payload"]["access_token"] = std::string(token.view());
  std::string text = frame.dump();
  SecretText secret(text);
  cleanse_string(text);
  // A reference is needed here: a converted string would be a copy, and the wipe would miss the
  // DOM's own.
  cleanse_string(frame["payload"]["access_token"].get_ref<std::string&>());
  return secret;
}

}  // namespace

bool is_lobby_topic(std::string_view topic) noexcept {
  // The length check fixes the digit count, so the loop only has to look at the characters.
  // Upper-case hex is refused.
  if (topic.size() != kLobbyTopicPrefix.size() + 64 || !topic.starts_with(kLobbyTopicPrefix))
    return false;
  for (char c : topic.substr(kLobbyTopicPrefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> lobby_socket_url(const Project& project) {
  std::string_view base = project.url;
  std::string url;
  if (base.starts_with("https://")) {
    url = "wss://" + std::string(base.substr(8));
  } else if (base.starts_with("http://")) {
    url = "ws://" + std::string(base.substr(7));
  } else {
    return std::nullopt;
  }
  return url + "/realtime/v1/websocket?" +
         form_encode_pairs({{"apikey", project.publishable_key}, {"vsn", "1.0.0"}});
}

Result<OutgoingFrame> rebuild_outgoing_frame(std::string_view text,
                                             const std::optional<std::string>& joined_topic,
                                             const AccessTokenResolver& resolve) {
  if (text.size() > kOutgoingFrameLimit) return HostError::invalid;
  auto parsed = parse_shallow(text, kFrameDepthLimit);
  if (!parsed || !parsed->is_object()) return HostError::invalid;
  const json* topic_value = member(*parsed, "topic");
  const json* event_value = member(*parsed, "event");
  if (topic_value == nullptr || !topic_value->is_string() || event_value == nullptr ||
      !event_value->is_string())
    return HostError::invalid;
  const std::string topic = *topic_value;
  const std::string event = *event_value;
  const json* payload_value = member(*parsed, "payload");
  // A missing payload becomes null, in which every member lookup fails, so the conditions below
  // need no case of their own for it.
  const json payload = payload_value != nullptr ? *payload_value : json();
  const json* ref = member(*parsed, "ref");
  const json* join_ref = member(*parsed, "join_ref");

  json frame = {{"event", event},
                {"topic", topic},
                {"ref", ref != nullptr ? *ref : json()},
                {"join_ref", join_ref != nullptr ? *join_ref : json()}};
  const bool on_joined = joined_topic && topic == *joined_topic;

  // Tested ahead of the joined-topic check, since heartbeats are also valid before a join; the
  // joined topic passes through unchanged.
  if (topic == kHeartbeatTopic && event == "heartbeat") {
    frame["payload"] = json::object();
    return OutgoingFrame{SecretText(frame.dump()), joined_topic};
  }
  // Joining the same topic again is allowed. A different lobby topic while one is joined falls
  // through to the `on_joined` check and is refused there. The token is resolved only once all
  // conditions hold.
  if (event == "phx_join" && is_lobby_topic(topic) && (!joined_topic || on_joined) &&
      join_asks_for_private_presence(payload)) {
    auto token = resolve(payload);
    if (!token) return token.error();
    frame["payload"] = {{"config", join_config()}};
    return OutgoingFrame{with_token(std::move(frame), *token), topic};
  }
  // Everything below acts on the joined topic alone.
  if (!on_joined) return HostError::invalid;
  if (event == "access_token") {
    auto token = resolve(payload);
    if (!token) return token.error();
    frame["payload"] = json::object();
    return OutgoingFrame{with_token(std::move(frame), *token), joined_topic};
  }
  if (event == "phx_leave") {
    frame["payload"] = json::object();
    // With no topic returned, later frames for this one are refused until a new join.
    return OutgoingFrame{SecretText(frame.dump()), std::nullopt};
  }
  if (event == "presence" && is_ready_track(payload)) {
    frame["payload"] = {{"type", "presence"}, {"event", "track"}, {"payload", {{"ready", true}}}};
    return OutgoingFrame{SecretText(frame.dump()), joined_topic};
  }
  if (event == "presence" && is_untrack(payload)) {
    frame["payload"] = {{"type", "presence"}, {"event", "untrack"}};
    return OutgoingFrame{SecretText(frame.dump()), joined_topic};
  }
  return HostError::invalid;
}

bool passes_incoming_frame(std::string_view text) {
  // Searched in the raw text because the parse below drops nested members. A mention inside a
  // string value is enough to refuse the frame.
  if (text.find("access_token") != std::string_view::npos ||
      text.find("refresh_token") != std::string_view::npos)
    return false;
  // Only the top-level event matters: nothing below the top level is built, but the whole text
  // must still be JSON.
  json::parser_callback_t top_only = [](int depth, json::parse_event_t, json&) {
    // The root is at depth 0 and its members at 1. In {"event":"system","payload":{"a":1}} the
    // payload stays as an empty object, while "a", at depth 2, is dropped.
    return depth <= 1;
  };
  const json parsed = json::parse(text, top_only, false);
  if (parsed.is_discarded()) return false;
  static constexpr std::array<std::string_view, 6> kPassed = {
      "system", "phx_reply", "phx_error", "phx_close", "presence_diff", "presence_state"};
  const json* event = member(parsed, "event");
  if (event == nullptr || !event->is_string()) return false;
  const auto& name = event->get_ref<const std::string&>();
  for (auto passed : kPassed) {
    if (name == passed) return true;
  }
  return false;
}

}  // namespace velandro
