#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velandro {

// The loopback listener the browser comes back to: plain HTTP/1.1 on 127.0.0.1 only.
inline constexpr std::uint16_t kSignInPort = 55331;
inline constexpr std::string_view kSignInAuthority = "127.0.0.1:55331";
// The request head must fit in this many bytes, the blank line included.
inline constexpr std::size_t kCallbackHeadLimit = 8'192;
// The authorization code's length bounds, in bytes.
inline constexpr std::size_t kAuthCodeLimit = 1'024;
// The code exchange's answer limit, in bytes.
inline constexpr std::size_t kExchangeReplyLimit = 1'048'576;

// How long a browser sign-in may take: the whole run, and one connection from being accepted
// to its answer written.
struct SignInTimings {
  std::chrono::milliseconds total{150'000};
  std::chrono::milliseconds per_connection{2'000};
};

enum class Provider { apple, google };

}  // namespace velandro
