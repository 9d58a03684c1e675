/*
 * Puts a fixed prefix before the given reason; an empty reason leaves just the prefix.
 */
#include "platform/web_host.hpp"

namespace velandro {

std::string setup_failure_text(std::string_view error) {
  return "Velandro failed to set up: " + std::string(error);
}

std::string build_failure_text(std::string_view error) {
  return "Velandro could not start: " + std::string(error);
}

}  // namespace velandro
