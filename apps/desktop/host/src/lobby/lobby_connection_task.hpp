#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <memory>
#include <string>

#include "command/event_channel.hpp"
#include "lobby/lobby.hpp"

namespace velandro {

// One realtime connection for the page, as a task of the runtime (on a strand of its own):
//   connecting  TLS and the WebSocket handshake within the connect time; failure sends
//               "closed" alone
//   open        "open" sent; queued frames are written one at a time within the write time each
//               (a failure drops the socket at once, without a closing handshake); incoming text
//               frames up to 262,144 bytes that pass the filter reach the page as
//               {"kind":"message","data": text}; pings and pongs stay here
//   closing     the queue's sending end gone, a binary or close frame, an oversize frame, the
//               end of the stream or a read error: the closing handshake, waited on for at most
//               the close time
//   ended       "closed" sent, exactly once, always last; the queue refuses frames from then on
// Failures to reach the page's channel are ignored. Only wss is spoken.
void start_lobby_connection_task(boost::asio::any_io_executor executor, std::string address,
                                 std::shared_ptr<FrameQueue> queue, EventChannel channel,
                                 const LobbyOptions& options);

}  // namespace velandro
