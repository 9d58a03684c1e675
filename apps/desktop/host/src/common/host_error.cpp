/*
 * Maps each error kind to the fixed text that stands for it, as views of string literals that stay
 * valid for the whole run.
 */
#include "common/host_error.hpp"

namespace velandro {

std::string_view host_error_value(HostError kind) noexcept {
  switch (kind) {
    case HostError::invalid:
      return "invalid";
    case HostError::storage:
      return "storage";
    case HostError::credential:
      return "credential";
    case HostError::network:
      return "network";
    case HostError::ble:
      return "ble";
    case HostError::cancelled:
      return "cancelled";
    case HostError::busy:
      return "busy";
  }
  // Reached only by an integer cast to the enum without a matching enumerator, such as 7.
  return "invalid";
}

}  // namespace velandro
