#pragma once

#include <utility>
#include <variant>

#include "common/host_error.hpp"

namespace velandro {

// A value or an error, for code that must not throw across a command boundary.
template <class T, class E = HostError>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error)
      : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// The success of a body that has no value.
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <class E = HostError>
using Status = Result<Unit, E>;

inline Status<> ok_status() { return Unit{}; }

}  // namespace velandro
