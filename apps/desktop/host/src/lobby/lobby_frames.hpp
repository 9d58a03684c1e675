#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "backend/project.hpp"
#include "common/result.hpp"
#include "common/secret_text.hpp"

namespace velandro {

// Realtime frames are Phoenix v1 JSON texts {topic, event, payload, ref, join_ref}.
inline constexpr std::size_t kOutgoingFrameLimit = 8'192;
inline constexpr std::size_t kIncomingFrameLimit = 262'144;
inline constexpr std::string_view kLobbyTopicPrefix = "realtime:velandro-lobby-";
inline constexpr std::string_view kHeartbeatTopic = "phoenix";

// "realtime:velandro-lobby-" + 64 lower-case hex digits: 88 characters.
bool is_lobby_topic(std::string_view topic) noexcept;

// The realtime socket's address: the base address with wss for https (ws otherwise), the path
// "/realtime/v1/websocket" and the query apikey=<publishable key>&vsn=1.0.0. Nothing when the
// base address is neither https nor http.
std::optional<std::string> lobby_socket_url(const Project& project);

// The real token behind the page's "access_token" handle of a payload: "invalid" when the payload
// has no text "access_token", "credential" when the handle is unknown.
using AccessTokenResolver = std::function<Result<SecretText>(const nlohmann::json& payload)>;

// A page frame rebuilt for the wire, and the joined topic once it is sent.
struct OutgoingFrame {
  SecretText text;
  std::optional<std::string> joined_topic;
};

// Rebuilds one page frame, or refuses it:
//
//   topic          event          condition                           payload sent
//   "phoenix"      heartbeat      none                                {}
//   lobby topic    phx_join       none or this topic joined;          {"access_token": real,
//                                 config.private true and             "config": the fixed one}
//                                 config.presence.enabled true        (the topic is then joined)
//   joined topic   access_token   none                                {"access_token": real}
//   joined topic   phx_leave      none                                {} (nothing joined then)
//   joined topic   presence       payload {"event":"track",           {"type":"presence",
//                                 "payload":{"ready":true}} exactly   "event":"track",...}
//   joined topic   presence       payload.event "untrack"             {"type":"presence",
//                                                                     "event":"untrack"}
//
// Nothing else of the page's payload is forwarded; ref and join_ref are copied (null when
// missing). The frame is written compact with every object's members sorted. "invalid" for a
// text over 8,192 bytes, not JSON (or nested too deep), without text topic and event, or any
// other frame; the resolver's kinds pass on.
Result<OutgoingFrame> rebuild_outgoing_frame(std::string_view text,
                                             const std::optional<std::string>& joined_topic,
                                             const AccessTokenResolver& resolve);

// Whether an incoming text frame may reach the page: JSON whose event is one of system,
// phx_reply, phx_error, phx_close, presence_diff and presence_state, and whose text names
// neither "access_token" nor "refresh_token" anywhere.
bool passes_incoming_frame(std::string_view text);

}  // namespace velandro
