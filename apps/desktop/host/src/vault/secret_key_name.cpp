/*
 * Sorts key names into session, other or not accepted by exact, case-sensitive text. Only the
 * prefix with 32 hex digits and nothing after them is a session.
 */
#include "vault/secret_key_name.hpp"

namespace velandro {
namespace {

constexpr std::string_view kPointer = "velandro.auth.production.pointer";
constexpr std::string_view kSessionPrefix = "velandro.auth.production.session.";
// The 33 characters of kSessionPrefix plus 32 hex digits; it has to change along with the prefix.
constexpr std::size_t kSessionKeyLength = 65;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_flow_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::optional<SecretKeyKind> check_secret_key(std::string_view name) {
  if (name == kPointer) return SecretKeyKind::other;
  if (name.size() < kSessionKeyLength || !name.starts_with(kSessionPrefix)) return std::nullopt;
  for (char c : name.substr(kSessionPrefix.size(), 32)) {
    if (!is_hex(c)) return std::nullopt;
  }
  std::string_view suffix = name.substr(kSessionKeyLength);
  if (suffix.empty()) return SecretKeyKind::session;
  if (suffix == "-user" || suffix == "-code-verifier" || suffix == "-flows-code-verifier")
    return SecretKeyKind::other;
  constexpr std::string_view kFlow = "-flow-";
  constexpr std::string_view kVerifier = "-code-verifier";
  if (!suffix.starts_with(kFlow) || !suffix.ends_with(kVerifier)) return std::nullopt;
  // The two ends can overlap: "-flow-code-verifier" has 19 characters and passes both tests,
  // though 6 + 14 = 20 are needed. Without this check the length below would wrap around and
  // "code-verifier" would be accepted as the flow part.
  if (suffix.size() < kFlow.size() + kVerifier.size()) return std::nullopt;
  std::string_view flow =
      suffix.substr(kFlow.size(), suffix.size() - kFlow.size() - kVerifier.size());
  if (flow.size() < 8 || flow.size() > 64) return std::nullopt;
  for (char c : flow) {
    if (!is_flow_char(c)) return std::nullopt;
  }
  return SecretKeyKind::other;
}

}  // namespace velandro
