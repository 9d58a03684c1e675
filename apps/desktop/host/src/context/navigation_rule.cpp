/*
 * Parses a URL and compares its parts with the asset origin, so text that merely begins with the
 * origin does not match.
 */
#include "context/navigation_rule.hpp"

#include "common/url.hpp"

namespace velandro {

bool is_app_origin(std::string_view text, const AssetOrigin& origin) {
  auto url = parse_url(text);
  if (!url) return false;
  return url->scheme == origin.scheme && url->has_host && url->host == origin.host &&
         !url->port.has_value() && url->username.empty() && !url->password.has_value();
}

}  // namespace velandro
