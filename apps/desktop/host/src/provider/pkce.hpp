#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "provider/sign_in_settings.hpp"

namespace velandro {

// The values one browser sign-in makes for itself (RFC 7636, method "s256"):
//   callback path  "/velandro/" + a fresh version-4 UUID
//   verifier       two fresh version-4 UUIDs back to back, 72 characters
//   challenge      unpadded base64url of SHA-256(verifier), 43 characters
struct SignInSecrets {
  std::string callback_path;
  std::string verifier;
  std::string challenge;
};

// Nothing when the secure random source fails.
std::optional<SignInSecrets> make_sign_in_secrets();

std::string pkce_challenge(std::string_view verifier);

// The backend's authorize address: base + "/auth/v1/authorize?" and the form-encoded pairs
// provider, redirect_to, code_challenge, code_challenge_method and, for Google only, prompt.
std::string authorize_url(std::string_view base_url, Provider provider,
                          std::string_view callback_path, std::string_view challenge);

}  // namespace velandro
