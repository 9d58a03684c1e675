#pragma once

#include <cstdint>
#include <optional>

#include "platform/keep_awake.hpp"

namespace velandro {

// The main thread's one keep-awake request. Requests do not nest: any number of true calls
// are undone by one false call. Lives on the main thread only.
class KeepAwakeHold {
 public:
  explicit KeepAwakeHold(KeepAwake& system, KeepAwakeReason reason = {});
  KeepAwakeHold(const KeepAwakeHold&) = delete;
  KeepAwakeHold& operator=(const KeepAwakeHold&) = delete;
  // The request ends with its owner at the latest.
  ~KeepAwakeHold();

  // false answers "busy": the system refused and nothing is held. Releasing is never refused.
  bool set_keep_awake(bool active);
  bool held() const noexcept { return token_.has_value(); }

 private:
  KeepAwake& system_;
  KeepAwakeReason reason_;
  std::optional<std::uint64_t> token_;
};

}  // namespace velandro
