#pragma once

#include <boost/asio/ip/address.hpp>

namespace velandro {

// Whether a peer of the sign-in listener is on this machine: 127.0.0.0/8 or ::1. An IPv4 address
// mapped into IPv6 is not ::1 and does not count.
bool is_loopback_peer(const boost::asio::ip::address& address) noexcept;

}  // namespace velandro
