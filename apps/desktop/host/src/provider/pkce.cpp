/*
 * Makes the one-time values of a browser sign-in and the address that starts it. The challenge
 * travels in that address while the verifier is held back for the code exchange, so both must come
 * from the same make_sign_in_secrets call.
 */
#include "provider/pkce.hpp"

#include "common/base64.hpp"
#include "common/form_encoding.hpp"
#include "common/sha256.hpp"
#include "common/uuid.hpp"
#include "vault/session_handles.hpp"

namespace velandro {
namespace {

std::optional<std::string> fresh_uuid_text() {
  auto bytes = random_v4_uuid_bytes();
  if (!bytes) return std::nullopt;
  Uuid uuid;
  uuid.bytes = *bytes;
  return uuid.to_string();
}

}  // namespace

std::optional<SignInSecrets> make_sign_in_secrets() {
  auto path = fresh_uuid_text();
  auto first = fresh_uuid_text();
  auto second = fresh_uuid_text();
  // One failed draw gives up the whole set, so no partly filled secrets are handed out.
  if (!path || !first || !second) return std::nullopt;
  SignInSecrets secrets;
  secrets.callback_path = "/velandro/" + *path;
  // Each UUID text has 36 characters; 72 lies within the 43 to 128 that PKCE allows for a
  // verifier.
  secrets.verifier = *first + *second;
  secrets.challenge = pkce_challenge(secrets.verifier);
  return secrets;
}

std::string pkce_challenge(std::string_view verifier) {
  const Sha256Digest digest = sha256(verifier);
  // Encodes the 32 raw digest bytes, not their hexadecimal text.
  return base64url_encode(digest);
}

std::string authorize_url(std::string_view base_url, Provider provider,
                          std::string_view callback_path, std::string_view challenge) {
  // Values are given unencoded, since form_encode_pairs encodes them at the end. The authority in
  // redirect_to is the same constant that the callback's Host header is compared with.
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"provider", provider == Provider::google ? "google" : "apple"},
      {"redirect_to", "http://" + std::string(kSignInAuthority) + std::string(callback_path)},
      {"code_challenge", std::string(challenge)},
      {"code_challenge_method", "s256"},
  };
  if (provider == Provider::google) pairs.emplace_back("prompt", "select_account");
  return std::string(base_url) + "/auth/v1/authorize?" + form_encode_pairs(pairs);
}

}  // namespace velandro
