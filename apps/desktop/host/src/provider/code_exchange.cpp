/*
 * Covers both ends of trading an authorization code for a session: one function builds the POST,
 * the other turns its outcome into the JSON for the page. The caller runs the request in between
 * and passes the result on, transport failures included.
 */
#include "provider/code_exchange.hpp"

#include "provider/sign_in_settings.hpp"
#include "vault/ingest_session.hpp"

namespace velandro {

HttpRequest code_exchange_request(const Backend& backend, std::string_view code,
                                  std::string_view verifier) {
  HttpRequest request =
      backend_request(backend, "POST", backend.project().url + "/auth/v1/token?grant_type=pkce");
  request.headers.push_back({"content-type", SecretText("application/json")});
  nlohmann::json body = {{"auth_code", code}, {"code_verifier", verifier}};
  // The serialized text goes into the request body before cleanse_string runs on it; the other way
  // round, the body would be built from cleansed text.
  std::string text = body.dump();
  request.body = SecretText(text);
  cleanse_string(text);
  request.reply_limit = kExchangeReplyLimit;
  return request;
}

Result<nlohmann::json> finish_code_exchange(Vault& vault, Result<HttpReply> answer) {
  if (!answer) return answer.error();
  if (answer->status >= 300 && answer->status <= 399) return HostError::network;
  if (answer->status != 200) return HostError::credential;
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value.
  auto reply = nlohmann::json::parse(answer->body.view(), nullptr, false);
  if (reply.is_discarded()) return HostError::invalid;
  // Must come before the token fields are read, since the page is to get the handles that stand in
  // reply after ingestion.
  if (auto ingested = ingest_session(vault, reply); !ingested) return ingested.error();
  if (!reply.is_object() || !reply.contains("access_token") || !reply["access_token"].is_string())
    return HostError::credential;
  nlohmann::json session = {{"kind", "session"}, {"access_token", reply["access_token"]}};
  // A missing refresh token becomes null, so the key is present in every session.
  session["refresh_token"] = reply.contains("refresh_token") ? reply["refresh_token"] : nullptr;
  return session;
}

}  // namespace velandro
