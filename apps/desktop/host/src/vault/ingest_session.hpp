#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "common/result.hpp"
#include "common/secret_text.hpp"
#include "vault/vault.hpp"

namespace velandro {

// Takes the real tokens out of an authentication reply, puts freshly minted handles in their
// places and remembers the session unbound. The reply changes in place: "provider_token" and
// "provider_refresh_token" always leave an object. A reply without either token string passes
// with only that change. The DOM's copies of the real tokens are zeroed.
//
// "credential": only one token, an empty one, an access token without a payload part, a payload
// that is not unpadded base64url, exp/iat missing or not unsigned 64-bit integers, a poisoned
// lock. "invalid": a payload that decodes but is not JSON. "busy": a cache full of bound
// sessions. A failure stores nothing.
Status<> ingest_session(Vault& vault, nlohmann::json& reply);

// Copies of the real tokens behind a handle; "credential" when unknown or the lock is poisoned.
Result<SecretText> access_token_for(Vault& vault, std::string_view access_handle);
Result<SecretText> refresh_token_for(Vault& vault, std::string_view refresh_handle);

}  // namespace velandro
