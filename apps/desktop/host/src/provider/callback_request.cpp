/*
 * Decides what a request head is by a chain of exact checks: request line, Host header, path, then
 * the query pairs. The pieces are views into the caller's text, and strings are made only for
 * decoded names and values. A failed check ends as NotTheCallback, and a refusal is settled before
 * the code is judged.
 */
#include "provider/callback_request.hpp"

#include <optional>
#include <vector>

#include "common/form_encoding.hpp"
#include "provider/sign_in_settings.hpp"

namespace velandro {
namespace {

constexpr std::string_view kMethod = "GET ";
constexpr std::string_view kVersion = " HTTP/1.1";

// Empty pieces are kept: "a&&b" gives "a", "" and "b". Even an empty text gives one part, so
// front() on the result is valid.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

// Folds A to Z in the first text only, so the second must already be lower case.
bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The request target, when the request line is a GET in HTTP/1.1.
std::optional<std::string_view> request_target(std::string_view line) {
  // "GET HTTP/1.1" has 12 characters and passes both affix tests by sharing its one space; the
  // length test keeps 12 - 4 - 9 from wrapping below.
  if (line.size() <= 12 || !line.starts_with(kMethod) || !line.ends_with(kVersion))
    return std::nullopt;
  return line.substr(kMethod.size(), line.size() - kMethod.size() - kVersion.size());
}

bool host_is_listener(const std::vector<std::string_view>& lines) {
  int hosts = 0;
  bool matches = false;
  // Starts after the request line. A later Host header overwrites the match, so it is the count
  // that turns down duplicates.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    if (!equals_ignoring_case(lines[i].substr(0, colon), "host")) continue;
    ++hosts;
    matches = trim(lines[i].substr(colon + 1)) == kSignInAuthority;
  }
  return hosts == 1 && matches;
}

}  // namespace

// An empty text passes, so a caller that needs a code must test for emptiness itself.
bool is_auth_code(std::string_view text) noexcept {
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.' || c == '_'))
      return false;
  }
  return true;
}

CallbackRequest parse_callback_request(std::string_view head, std::string_view callback_path) {
  const auto lines = split(head, "\r\n");
  const auto target = request_target(lines.front());
  if (!target || !host_is_listener(lines)) return NotTheCallback{};
  // The length is tested before the character after the path is read. A longer path with the same
  // beginning fails, because another character stands where "?" must be.
  if (!target->starts_with(callback_path) || target->size() <= callback_path.size() ||
      (*target)[callback_path.size()] != '?')
    return NotTheCallback{};
  const std::string_view query = target->substr(callback_path.size() + 1);

  bool refused = false;
  std::vector<std::string> codes;
  for (std::string_view piece : split(query, "&")) {
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    // Without "=", the whole piece is the name and the value is empty, so a bare "code" counts as
    // a code and is turned down below.
    const std::string name = form_decode(piece.substr(0, equals));
    std::string value =
        equals == std::string_view::npos ? std::string() : form_decode(piece.substr(equals + 1));
    if (name == "error" || name == "error_code") refused = true;
    if (name == "code") codes.push_back(std::move(value));
  }
  // Waiting for the end of the loop lets an error pair win even when it follows a code.
  if (refused) return ProviderRefusal{};
  if (codes.size() != 1 || codes.front().empty() || codes.front().size() > kAuthCodeLimit ||
      !is_auth_code(codes.front()))
    return NotTheCallback{};
  return AuthCode{std::move(codes.front())};
}

}  // namespace velandro
