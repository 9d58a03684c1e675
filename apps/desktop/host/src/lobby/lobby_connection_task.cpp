/*
 * Runs one secure WebSocket connection from connecting to its final "closed" event. After connect
 * succeeds, a reader and a writer coroutine share a Connection, and their steps and the timers run
 * on its strand, so its flags need no lock. Either side may call end, which closes in order or
 * drops the socket; the flags make the shutdown steps happen once although several paths reach
 * them. Handlers hold the shared pointer, so the state outlives whichever coroutine stops first.
 */
#include "lobby/lobby_connection_task.hpp"

// GCC 12 reports Asio's coroutine frame allocator (aligned_alloc with its own operator delete) as
// a mismatched pair; the pair is Asio's own and matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "common/url.hpp"
#include "lobby/lobby_frames.hpp"

namespace velandro {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
// Completions come back as a tuple with the error first instead of throwing, so each await below
// must check its own error.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

using Socket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// State shared by the coroutines and timer handlers of one connection; apart from the queue, touch
// it only on the strand once the task has started.
struct Connection {
  Connection(asio::any_io_executor executor, std::shared_ptr<FrameQueue> q, EventChannel c,
             LobbyTimings t)
      : strand(asio::make_strand(executor)),
        tls(asio::ssl::context::tls_client),
        queue(std::move(q)),
        channel(std::move(c)),
        timings(t),
        close_timer(strand),
        write_timer(strand) {}

  // Declared first because the timers are constructed from it.
  asio::strand<asio::any_io_executor> strand;
  asio::ssl::context tls;
  // Empty until connect has configured tls, so shutdown code has to allow for its absence.
  std::optional<Socket> socket;
  std::shared_ptr<FrameQueue> queue;
  EventChannel channel;
  LobbyTimings timings;
  asio::steady_timer close_timer;
  asio::steady_timer write_timer;
  // True while a frame is being written; end then leaves the closing handshake to the writer.
  bool writing = false;
  // Set once and never cleared. The loops test it after each await, because it can change while
  // they are suspended.
  bool ending = false;
  bool close_started = false;
  bool closed_sent = false;
  // Catches a deadline that fires just as connecting succeeds, when connect may still report
  // success.
  bool connect_timed_out = false;
  // Kept here and not inside connect so that drop_socket can cancel a lookup in progress.
  std::optional<tcp::resolver> resolver;
};

using Shared = std::shared_ptr<Connection>;

void send_closed(Connection& c) {
  if (c.closed_sent) return;
  c.closed_sent = true;
  // Closed before the event goes out, so a page that has seen "closed" can queue no more frames.
  c.queue->close();
  (void)c.channel.send({{"kind", "closed"}});
}

// May be called at any stage and more than once. Closing the lowest layer makes pending socket
// operations complete with an error, which is how the timers interrupt a suspended coroutine.
void drop_socket(Connection& c) {
  if (c.resolver) c.resolver->cancel();
  if (c.socket) beast::get_lowest_layer(*c.socket).close();
}

// Reached from end or from the writer. The result does not matter: success and failure both finish
// by dropping the socket and reporting "closed".
void start_close_handshake(const Shared& c) {
  if (c->close_started) return;
  c->close_started = true;
  c->socket->async_close(websocket::close_code::normal, [c](boost::system::error_code) {
    c->close_timer.cancel();
    drop_socket(*c);
    send_closed(*c);
  });
}

// Leaves the open state once: orderly with the closing handshake, or by dropping the socket.
void end(const Shared& c, bool orderly) {
  // The first call decides how the connection ends; a write timer that fires during an orderly
  // close changes nothing, since close_timer already bounds it.
  if (c->ending) return;
  c->ending = true;
  c->queue->close();
  if (!orderly) {
    drop_socket(*c);
    send_closed(*c);
    return;
  }
  // Counts from here, so the limit covers both the rest of a frame being written and the handshake
  // after it.
  c->close_timer.expires_after(c->timings.close);
  c->close_timer.async_wait([c](boost::system::error_code error) {
    // An error here means the timer was cancelled because the handshake finished first.
    if (error) return;
    drop_socket(*c);
    send_closed(*c);
  });
  // A close frame may not overtake a frame being written; the writer starts it when done.
  if (!c->writing) start_close_handshake(c);
}

asio::awaitable<void> write_frames(Shared c) {
  for (;;) {
    auto [error, text] = co_await c->queue->async_receive(kNoThrow);
    // end closes the queue, which wakes this receive; the flag tells that apart from the sender
    // letting go, which must still start the shutdown.
    if (c->ending) break;
    if (error) {  // the sending end is gone
      end(c, true);
      break;
    }
    c->writing = true;
    c->write_timer.expires_after(c->timings.write);
    // On expiry end drops the socket, so the pending write completes with an error and the loop
    // leaves below.
    c->write_timer.async_wait([c](boost::system::error_code timer_error) {
      if (!timer_error) end(c, false);
    });
    auto [write_error, written] =
        co_await c->socket->async_write(asio::buffer(text.data(), text.size()), kNoThrow);
    (void)written;
    c->writing = false;
    c->write_timer.cancel();
    // Done ahead of the error check so that a failed write wipes the frame too.
    text.wipe();
    if (write_error) {
      // Does nothing if an orderly end has already begun; close_timer then finishes the
      // connection.
      end(c, false);
      break;
    }
    if (c->ending) {
      // The reader ended the connection during the write and left the close frame to this point;
      // if "closed" has already gone out, the close timer has dropped the socket.
      if (!c->closed_sent) start_close_handshake(c);
      break;
    }
  }
}

asio::awaitable<void> read_frames(Shared c) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, length] = co_await c->socket->async_read(buffer, kNoThrow);
    (void)length;
    if (c->ending) break;
    // A binary message ends the connection just as a read error does.
    if (error || !c->socket->got_text()) {
      end(c, true);
      break;
    }
    const std::string text = beast::buffers_to_string(buffer.data());
    // async_read appends to the buffer, so it must be emptied before the next message.
    buffer.consume(buffer.size());
    // A frame that fails the check is skipped and the connection stays open.
    if (passes_incoming_frame(text)) (void)c->channel.send({{"kind", "message"}, {"data", text}});
  }
}

// The address to connect to: the resolve entry for host:port when there is one.
std::optional<tcp::endpoint> resolved_override(const LobbyOptions& options, const Url& url,
                                               unsigned port) {
  const std::string prefix = url.host + ":" + std::to_string(port) + ":";
  for (const auto& entry : options.resolve) {
    if (!entry.starts_with(prefix)) continue;
    boost::system::error_code error;
    auto address = asio::ip::make_address(entry.substr(prefix.size()), error);
    // An entry whose address does not parse is passed over and the search goes on.
    if (!error) return tcp::endpoint(address, static_cast<std::uint16_t>(port));
  }
  return std::nullopt;
}

// Goes through lookup, TCP, TLS and the WebSocket handshake, returning false at the first failure.
// It has no deadline of its own: the timer in run cancels the lookup or closes the socket, and the
// pending step then fails.
asio::awaitable<bool> connect(Shared c, Url url, LobbyOptions options) {
  // An unset port means 443, because run admits only wss and parse_url drops that scheme's
  // default.
  const unsigned port = url.port.value_or(443);
  boost::system::error_code error;
  c->tls.set_verify_mode(asio::ssl::verify_peer);
  if (options.ca_file) {
    c->tls.load_verify_file(*options.ca_file, error);
  } else {
    c->tls.set_default_verify_paths(error);
  }
  if (error) co_return false;
  // Created after the context is configured, because an SSL object takes settings such as the
  // verify mode from its context when it is made.
  c->socket.emplace(c->strand, c->tls);
  auto& tls_stream = c->socket->next_layer();
  // The server name has to be set before the handshake, as it travels in the first TLS message.
  if (!SSL_set_tlsext_host_name(tls_stream.native_handle(), url.host.c_str())) co_return false;
  // Verifying the peer checks the certificate chain; this adds the check that the certificate was
  // issued for this host.
  tls_stream.set_verify_callback(asio::ssl::host_name_verification(url.host));

  std::vector<tcp::endpoint> endpoints;
  if (auto fixed = resolved_override(options, url, port)) {
    endpoints.push_back(*fixed);
  } else {
    c->resolver.emplace(c->strand);
    auto [resolve_error, results] =
        co_await c->resolver->async_resolve(url.host, std::to_string(port), kNoThrow);
    if (resolve_error || c->ending) co_return false;
    for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  }
  auto [connect_error, endpoint] =
      co_await beast::get_lowest_layer(*c->socket).async_connect(endpoints, kNoThrow);
  (void)endpoint;
  if (connect_error || c->ending) co_return false;
  auto [tls_error] = co_await tls_stream.async_handshake(asio::ssl::stream_base::client, kNoThrow);
  if (tls_error || c->ending) co_return false;

  // The task keeps its own timers; Beast's would close the socket on its own schedule.
  c->socket->set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                        websocket::stream_base::none(), false});
  // A longer message makes the read fail, which ends the connection.
  c->socket->read_message_max(kIncomingFrameLimit);
  c->socket->text(true);
  const bool default_port = !url.port.has_value();
  // The Host header leaves out the default port: "host" for 443, "host:8443" otherwise.
  const std::string host = default_port ? url.host : url.host + ":" + std::to_string(port);
  const std::string target = url.path + (url.query.empty() ? "" : "?" + url.query);
  auto [ws_error] = co_await c->socket->async_handshake(host, target, kNoThrow);
  co_return !ws_error && !c->ending;
}

// Owns the task from start to finish. An unusable address or a failed connect sends "closed"
// without a preceding "open".
asio::awaitable<void> run(Shared c, std::string address, LobbyOptions options) {
  auto url = parse_url(address);
  if (!url || url->scheme != "wss") {
    send_closed(*c);
    co_return;
  }
  asio::steady_timer connect_timer(c->strand);
  connect_timer.expires_after(c->timings.connect);
  connect_timer.async_wait([c](boost::system::error_code error) {
    if (error) return;
    c->connect_timed_out = true;
    drop_socket(*c);
  });
  const bool connected = co_await connect(c, *url, std::move(options));
  connect_timer.cancel();
  if (!connected || c->connect_timed_out) {
    // Set directly instead of through end, since no WebSocket is open yet and no closing handshake
    // is due.
    c->ending = true;
    drop_socket(*c);
    send_closed(*c);
    co_return;
  }
  (void)c->channel.send({{"kind", "open"}});
  // The writer starts only now, so a queue closed during connecting is noticed at its first
  // receive. It runs detached while this coroutine goes on as the reader.
  asio::co_spawn(c->strand, write_frames(c), asio::detached);
  co_await read_frames(c);
}

}  // namespace

void start_lobby_connection_task(asio::any_io_executor executor, std::string address,
                                 std::shared_ptr<FrameQueue> queue, EventChannel channel,
                                 const LobbyOptions& options) {
  auto c = std::make_shared<Connection>(std::move(executor), std::move(queue), std::move(channel),
                                        options.timings);
  // run takes its address and options by value, so the coroutine keeps copies and the caller's
  // references may end as soon as this returns.
  asio::co_spawn(c->strand, run(c, std::move(address), options), asio::detached);
}

}  // namespace velandro
