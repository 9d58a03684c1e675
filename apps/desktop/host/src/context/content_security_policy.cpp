/*
 * Holds the policy as a table of directives and joins it, once, into the text that HTML responses
 * carry. Editing the table changes both the list and the text.
 */
#include "context/content_security_policy.hpp"

#include <array>

namespace velandro {

std::span<const CspDirective> csp_directives() {
  // Static storage keeps the returned span valid after the function returns.
  static constexpr std::array<CspDirective, 12> directives = {{
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"font-src", "'self' data:"},
      {"img-src", "'self' asset: data: blob:"},
      {"connect-src", "'self'"},
      {"media-src", "'self' data: blob:"},
      {"worker-src", "'self' blob:"},
      {"frame-src", "'none'"},
      {"base-uri", "'none'"},
      {"form-action", "'none'"},
      {"object-src", "'none'"},
  }};
  return directives;
}

const std::string& content_security_policy() {
  // Built on the first call, with thread-safe initialization, and shared by reference afterwards;
  // it begins "default-src 'self'; script-src 'self'".
  static const std::string text = [] {
    std::string out;
    for (const auto& d : csp_directives()) {
      if (!out.empty()) out += "; ";
      out += d.name;
      out += ' ';
      out += d.sources;
    }
    return out;
  }();
  return text;
}

}  // namespace velandro
