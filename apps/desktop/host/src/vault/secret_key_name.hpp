#pragma once

#include <optional>
#include <string_view>

namespace velandro {

// What a key name the page may use stands for.
enum class SecretKeyKind { session, other };

// The vault's key names:
//   velandro.auth.production.pointer
//   velandro.auth.production.session.<32 hex digits>                   a session key
//   <session key>-user | -code-verifier | -flows-code-verifier
//   <session key>-flow-<8..64 of A-Z a-z 0-9 _ ->-code-verifier
// Nothing for every other name.
std::optional<SecretKeyKind> check_secret_key(std::string_view name);

}  // namespace velandro
