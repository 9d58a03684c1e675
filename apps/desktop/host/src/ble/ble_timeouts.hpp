#pragma once

#include <chrono>

namespace velandro {

// Every bound of the Bluetooth bridge. The defaults are the product's values; tests shorten
// them.
struct BleTimeouts {
  using ms = std::chrono::milliseconds;
  ms open_adapter{8000};
  ms adapter_events{3000};
  ms adapter_state{3000};
  ms scan_start{4000};
  ms scan_stop{2000};
  ms known_peripherals{2000};
  ms fallback_scan_start{3000};
  ms unknown_device_wait{5000};
  ms unknown_device_poll{180};
  ms connect{12000};
  ms discover{9000};
  ms notification_stream{3000};
  ms subscribe{4000};
  ms read{3000};
  ms write{4000};
  ms disconnect{3000};
  ms connection_check{1000};
  // Peripheral and advertisement look-ups while reporting a candidate; a look-up that does not
  // answer drops that one event instead of stalling the event task.
  ms candidate_lookup{2000};
};

}  // namespace velandro
