#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velandro {

// What a keep-awake request says about itself, where the system shows a reason.
struct KeepAwakeReason {
  std::string_view reason = "Velandro ride";
  std::string_view application = "Velandro";
  std::string_view identifier = "com.velandro.desktop";
};

// The system's facility that keeps the display on and the machine out of sleep. Used on the
// main thread only.
class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  // Starts a continuous request. Answers the token that release() needs to undo it (the state
  // in force before, or the system's handle), or nothing when the system refused.
  virtual std::optional<std::uint64_t> acquire(const KeepAwakeReason& reason) = 0;
  virtual void release(std::uint64_t token) = 0;
};

}  // namespace velandro
