/*
 * Accepts the settings text only if it passes a chain of checks, from JSON shape through url to
 * key, and returns the reason of the first one that fails.
 */
#include "backend/project.hpp"

#include <nlohmann/json.hpp>

#include "common/url.hpp"

namespace velandro {
namespace {

bool is_plain_host(std::string_view host) {
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return !host.empty();
}

}  // namespace

Result<Project, std::string> parse_project(std::string_view text, const ProjectRules& rules) {
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object() || json.size() != 2)
    return std::string("settings are not an object of two members");
  auto url = json.find("url");
  auto key = json.find("publishableKey");
  if (url == json.end() || !url->is_string() || key == json.end() || !key->is_string())
    return std::string("settings need the strings url and publishableKey");
  Project project{url->get<std::string>(), key->get<std::string>()};

  auto parsed = parse_url(project.url);
  if (!parsed || parsed->scheme != "https") return std::string("url is not https");
  if (!parsed->username.empty() || parsed->password) return std::string("url has a user name");
  if (!is_plain_host(parsed->host)) return std::string("url host is not a plain domain");
  // The host must be longer than the suffix: with ".a.test", "x.a.test" passes and ".a.test" alone
  // does not.
  if (parsed->host.size() <= rules.domain_suffix.size() ||
      !parsed->host.ends_with(rules.domain_suffix))
    return std::string("url host is outside the hosted-project domain");
  std::string origin = "https://" + parsed->host;
  if (parsed->port) origin += ":" + std::to_string(*parsed->port);
  if (origin != project.url) return std::string("url is not an origin");

  // The rule's own length is checked first, since every key starts with an empty prefix.
  if (rules.key_prefix.size() != 15 || project.publishable_key.size() < 15 ||
      !project.publishable_key.starts_with(rules.key_prefix))
    return std::string("publishable key lacks its prefix");
  return project;
}

}  // namespace velandro
