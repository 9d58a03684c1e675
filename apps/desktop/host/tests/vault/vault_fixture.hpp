#pragma once

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/base64.hpp"
#include "platform/sim/memory_credential_store.hpp"
#include "vault/vault.hpp"

namespace velandro::testing {

inline std::string b64url(std::string_view text) {
  return base64url_encode(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A token shaped like the backend's: header, payload and signature, each base64url.
inline std::string jwt_with_payload(std::string_view payload_json) {
  return b64url(R"({"alg":"HS256","typ":"JWT"})") + "." + b64url(payload_json) + ".c2lnbmF0dXJl";
}

inline nlohmann::json login_reply(const std::string& access, const std::string& refresh) {
  return {{"access_token", access},
          {"refresh_token", refresh},
          {"token_type", "bearer"},
          {"expires_in", 3600},
          {"user", {{"id", "5b0c2a54-6c39-4c1c-9a0e-1f7f3b1e8a11"}}}};
}

// A vault over an in-memory credential store, with its own serial queue's pool.
struct VaultFixture {
  MemoryCredentialStore credentials;
  boost::asio::thread_pool pool{2};
  Vault vault{credentials, pool.get_executor()};
  ~VaultFixture() {
    pool.stop();
    pool.join();
  }
};

}  // namespace velandro::testing
