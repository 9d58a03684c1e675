#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "backend/backend.hpp"
#include "common/result.hpp"
#include "vault/vault.hpp"

namespace velandro {

// POST <base>/auth/v1/token?grant_type=pkce with {"auth_code","code_verifier"} as JSON, carrying
// "apikey", its answer limited to 1 MiB.
HttpRequest code_exchange_request(const Backend& backend, std::string_view code,
                                  std::string_view verifier);

// The session the page gets from the exchange's answer:
// {"kind":"session","access_token": handle,"refresh_token": as ingested}. A transport failure,
// a redirect or an over-limit answer is "network"; a status other than 200 "credential"; an
// answer that is not JSON "invalid"; ingest_session's kinds pass on; no access handle after
// ingest is "credential".
Result<nlohmann::json> finish_code_exchange(Vault& vault, Result<HttpReply> answer);

}  // namespace velandro
