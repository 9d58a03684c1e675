#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/backend.hpp"
#include "backend/rider_request.hpp"
#include "common/result.hpp"
#include "vault/vault.hpp"

namespace velandro {

// Reply size limits by request.
inline constexpr std::size_t kAuthReplyLimit = 1'048'576;
inline constexpr std::size_t kStoredFileReplyLimit = 52'428'800;
inline constexpr std::size_t kReplyLimit = 33'554'432;
// Request limits.
inline constexpr std::size_t kQueryLimit = 8'192;
inline constexpr std::size_t kHeaderCountLimit = 40;
inline constexpr std::size_t kHeaderValueLimit = 8'192;
inline constexpr std::size_t kBodyTextLimit = 33'554'432;

// A page request that passed the gate, ready to send: nothing of it reached the network yet.
struct GatedCall {
  HttpRequest http;
  bool auth_reply = false;                   // the answer passes through ingest_session
  std::optional<std::string> logout_handle;  // the access handle a logout forgets
};

// The gate's checks and rewrites before anything is sent, in this order: limits, allow-list,
// address, the request with "apikey", the header filter, the authorization (a handle swapped for
// the real token), and the body (strict base64; the refresh grant and the storage delete rebuilt).
// "invalid", "credential" or "network" (a kept header value that cannot be sent).
Result<GatedCall> gate_call(const Backend& backend, Vault& vault, const RiderRequest& request);

// The answer headers passed on to the page.
const std::vector<std::string>& reply_header_names();

// Turns the client's answer into the page's CallReply {status, headers, body}: a redirect status
// is "network"; a non-empty authentication answer must be JSON ("network") and has its tokens
// swapped for handles, then is written compact with sorted members.
Result<nlohmann::json> finish_call(Vault& vault, const GatedCall& call, Result<HttpReply> answer);

// A logout's handle stops resolving when the logout is handed to the client, so no outcome
// (an answer of any status, a transport failure, a cancel) leaves it usable. "credential" when
// the Vault lock is poisoned.
Status<> forget_logout_handle(Vault& vault, const GatedCall& call);

}  // namespace velandro
