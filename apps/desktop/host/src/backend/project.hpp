#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace velandro {

// The backend settings: the service's base address (an https origin) and its publishable key.
struct Project {
  std::string url;
  std::string publishable_key;
};

// What the settings are checked against: the hosted-project domain suffix (starting with a
// dot) and the publishable key's 15-character prefix. Build settings, passed in so tests can
// point the checks at their own domain.
struct ProjectRules {
  std::string_view domain_suffix;
  std::string_view key_prefix;
};

// Parses the settings text {"url","publishableKey"} (exactly these two strings) and checks it:
// the url must be https, its host end with the suffix, and its origin written out must equal the
// text exactly (no path, no "/", no user name, no explicit default port, a lower-case host); the
// key must start with the prefix. The error says which check failed; start-up reports only
// "Cannot initialize Velandro services".
Result<Project, std::string> parse_project(std::string_view text, const ProjectRules& rules);

}  // namespace velandro
