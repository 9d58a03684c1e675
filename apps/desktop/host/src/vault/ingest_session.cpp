/*
 * Replaces the two real tokens in an authentication reply with handles and keeps the real ones in
 * the vault's session cache, where they are looked up again by handle. The order is fixed:
 * validate, read the times, mint, remember, and only then rewrite the reply. A failure before the
 * rewrite therefore leaves the token strings in place for ingest_session to zero. The lookups take
 * the vault lock for themselves.
 */
#include "vault/ingest_session.hpp"

#include "common/base64.hpp"
#include "vault/session_handles.hpp"

namespace velandro {
namespace {

struct TokenTimes {
  std::uint64_t exp;
  std::uint64_t iat;
};

// The times from the access token's payload: the text after the first "." up to the next "."
// or the end, unpadded base64url of a JSON object.
Result<TokenTimes> token_times(std::string_view access_token) {
  auto dot = access_token.find('.');
  if (dot == std::string_view::npos) return HostError::credential;
  auto payload = access_token.substr(dot + 1);
  // Without a second "." find gives npos and the rest is kept, so "h.p.s" and "h.p" both yield
  // "p".
  payload = payload.substr(0, payload.find('.'));
  auto decoded = base64url_decode_strict(payload);
  if (!decoded) return HostError::credential;
  auto json = nlohmann::json::parse(decoded->begin(), decoded->end(), nullptr, false);
  if (json.is_discarded()) return HostError::invalid;
  if (!json.is_object()) return HostError::credential;
  auto exp = json.find("exp");
  auto iat = json.find("iat");
  // Negative, fractional and too-large numbers parse as other number types.
  if (exp == json.end() || !exp->is_number_unsigned()) return HostError::credential;
  if (iat == json.end() || !iat->is_number_unsigned()) return HostError::credential;
  return TokenTimes{exp->get<std::uint64_t>(), iat->get<std::uint64_t>()};
}

Status<> ingest_tokens(Vault& vault, nlohmann::json& reply) {
  if (!reply.is_object()) return Unit{};
  reply.erase("provider_token");
  reply.erase("provider_refresh_token");
  auto access = reply.find("access_token");
  auto refresh = reply.find("refresh_token");
  const bool has_access = access != reply.end() && access->is_string();
  const bool has_refresh = refresh != reply.end() && refresh->is_string();
  // With neither token there is no session to take and the reply passes; with exactly one it is
  // refused, because a session is remembered with both.
  if (!has_access && !has_refresh) return Unit{};
  if (!has_access || !has_refresh) return HostError::credential;
  auto& access_text = access->get_ref<std::string&>();
  auto& refresh_text = refresh->get_ref<std::string&>();
  if (access_text.empty() || refresh_text.empty()) return HostError::credential;

  auto times = token_times(access_text);
  if (!times) return times.error();
  auto access_handle = mint_access_handle(times->exp, times->iat);
  auto refresh_handle = mint_refresh_handle();
  if (!access_handle || !refresh_handle) return HostError::credential;

  // The DOM strings are copied, not moved, so that they are still there to be zeroed on success or
  // failure.
  Tokens tokens{SecretText(access_text), SecretText(refresh_text), *access_handle, *refresh_handle};
  auto state = vault.state().lock();
  if (!state) return HostError::credential;
  // No key name is known at this point, so the session goes in unbound and can be evicted until it
  // is remembered again under one.
  auto remembered = (*state)->sessions.remember(std::move(tokens), std::nullopt);
  if (!remembered) return remembered.error();
  // Zeroing comes before the handles are assigned: assignment destroys the old strings, after
  // which these references would dangle.
  cleanse_string(access_text);
  cleanse_string(refresh_text);
  *access = std::move(*access_handle);
  *refresh = std::move(*refresh_handle);
  return Unit{};
}

}  // namespace

Status<> ingest_session(Vault& vault, nlohmann::json& reply) {
  auto ingested = ingest_tokens(vault, reply);
  if (!ingested && reply.is_object()) {
    // The caller discards the reply; the real tokens in it are zeroed first.
    for (const char* member : {"access_token", "refresh_token"}) {
      auto it = reply.find(member);
      if (it != reply.end() && it->is_string()) cleanse_string(it->get_ref<std::string&>());
    }
  }
  return ingested;
}

Result<SecretText> access_token_for(Vault& vault, std::string_view access_handle) {
  auto state = vault.state().lock();
  if (!state) return HostError::credential;
  auto token = (*state)->sessions.bearer_for(access_handle);
  if (!token) return HostError::credential;
  return std::move(*token);
}

Result<SecretText> refresh_token_for(Vault& vault, std::string_view refresh_handle) {
  auto state = vault.state().lock();
  if (!state) return HostError::credential;
  auto token = (*state)->sessions.refresh_for(refresh_handle);
  if (!token) return HostError::credential;
  return std::move(*token);
}

}  // namespace velandro
