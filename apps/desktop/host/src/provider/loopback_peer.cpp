/*
 * Tests the top octet of an IPv4 peer, and compares an IPv6 peer with the one loopback address.
 */
#include "provider/loopback_peer.hpp"

namespace velandro {

bool is_loopback_peer(const boost::asio::ip::address& address) noexcept {
  if (address.is_v4()) return (address.to_v4().to_uint() >> 24) == 127;
  return address.is_v6() && address.to_v6() == boost::asio::ip::address_v6::loopback();
}

}  // namespace velandro
