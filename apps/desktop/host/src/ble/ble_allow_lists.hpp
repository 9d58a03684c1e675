#pragma once

#include <cstdint>
#include <span>

#include "common/uuid.hpp"

namespace velandro {

// The fixed lists of what the page may reach on a device; everything else is refused before
// the radio. Comparisons are on the full 128-bit value.
bool scan_allowed(const Uuid& service);
bool read_allowed(const Uuid& service, const Uuid& characteristic);
// Subscribed inside "discover"; the control point only when it can indicate.
bool subscribe_allowed(const Uuid& service, const Uuid& characteristic, bool indicate);
// Notifications forwarded to the page (the control point whatever its properties).
bool forward_allowed(const Uuid& service, const Uuid& characteristic);
// One of the five control-point command shapes.
bool write_allowed(const Uuid& service, const Uuid& characteristic,
                   std::span<const std::uint8_t> bytes);

}  // namespace velandro
