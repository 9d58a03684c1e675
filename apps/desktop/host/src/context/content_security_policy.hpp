#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velandro {

struct CspDirective {
  std::string_view name;
  std::string_view sources;
};

// The page's policy, directive by directive, in the order it is sent. IPC travels as script
// messages, which no fetch directive governs, so connect-src names no endpoint besides 'self'.
std::span<const CspDirective> csp_directives();

// The policy text sent with every HTML response: the directives joined by "; ".
const std::string& content_security_policy();

}  // namespace velandro
