#pragma once

#include "platform/credential_store.hpp"

namespace velandro {

// The credential store over the Secret Service (libsecret): one binary item per service and
// account, under the schema "com.velandro.desktop.Credential" with the attributes "service" and
// "account". No Secret Service on the bus is a failure ("credential"); there is no file fallback.
class LibsecretCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<SecretText>> read(std::string_view service,
                                         std::string_view account) override;
  Status<> write(std::string_view service, std::string_view account,
                 std::span<const std::uint8_t> secret) override;
};

}  // namespace velandro
