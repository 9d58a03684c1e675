/*
 * The constructor creates keys and certificates, binds a free port and starts an accept thread,
 * which gives each connection a thread of its own. That thread shakes hands, then repeatedly reads
 * a request, logs it, asks the handler for a reply and writes it in the reply's mode, until an
 * error or the mode ends the connection. The handler, the log, the open streams and the release
 * flag are shared under mutex_. Shutdown sets stopping_ first, then wakes the accept thread, and
 * joins the threads last.
 */
#pragma once

// A small HTTPS server on loopback for the gateway's tests and benchmark: a certificate
// authority made on the spot (its certificate written to a file for the client), a server
// certificate for one test host name, a log of every request received, and scripted answers,
// including the faults a backend can show (a slow drip, a declared oversize body, an answer
// that never comes).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velandro::test_support {

struct LoggedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower case
  std::string body;

  // Names are stored in lower case, so `name` must be lower case as well; the first of several
  // equal headers wins.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n == name) return v;
    }
    return std::nullopt;
  }
};

struct ScriptedReply {
  // Only `whole` and a completed `drip` leave the connection open for a further request; the other
  // modes end it.
  enum class Mode { whole, drip, declare_length_only, hold, until_close };
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Mode mode = Mode::whole;
  // Only this length is announced; in that mode `body` is not sent.
  std::size_t declared_length = 0;               // declare_length_only
  std::chrono::milliseconds drip_interval{100};  // drip: one byte per interval
};

namespace tls_detail {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// X509_add_ext stores a copy, at the end of the list for -1, so the extension made here is still
// ours to free.
inline void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Without an issuer the certificate is its own signer: it takes its own subject as issuer name and
// is signed with its own key. The subject must therefore be set before the issuer name.
inline Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                      bool ca, const std::string& dns_name, long serial) {
  Cert cert(X509_new());
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, which tolerates a slightly different clock, until 86400 seconds (one
  // day) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    // TLS clients match the host name against this entry, so it has to be the name used in the
    // URL.
    add_extension(cert.get(), signer, NID_subject_alt_name, ("DNS:" + dns_name).c_str());
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256());
  return cert;
}

}  // namespace tls_detail

class TlsTestServer {
 public:
  using Handler = std::function<ScriptedReply(const LoggedRequest&)>;

  explicit TlsTestServer(std::string host_name = "proj.velandro.test")
      : host_name_(std::move(host_name)), ssl_(boost::asio::ssl::context::tls_server) {
    using namespace tls_detail;
    // The authority's key lives only as long as the constructor; just its certificate reaches the
    // disk.
    Key ca_key(EVP_EC_gen("P-256"));
    Cert ca = make_cert(ca_key.get(), "Velandro Test CA", nullptr, nullptr, true, "", 1);
    Key server_key(EVP_EC_gen("P-256"));
    Cert server = make_cert(server_key.get(), host_name_.c_str(), ca.get(), ca_key.get(), false,
                            host_name_, 2);
    std::random_device random;
    ca_file_ = std::filesystem::temp_directory_path() /
               ("velandro-test-ca-" + std::to_string(random()) + ".pem");
    FILE* out = std::fopen(ca_file_.c_str(), "w");
    PEM_write_X509(out, ca.get());
    std::fclose(out);
    // The context takes its own references to the certificate and key, so the local owners may
    // release theirs.
    SSL_CTX_use_certificate(ssl_.native_handle(), server.get());
    SSL_CTX_use_PrivateKey(ssl_.native_handle(), server_key.get());

    acceptor_.open(boost::asio::ip::tcp::v4());
    acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
    // Port 0 lets the system choose a free port, which is read back after listening.
    acceptor_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen(128);
    port_ = acceptor_.local_endpoint().port();
    // Started last, since the thread uses the acceptor and the TLS context at once.
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~TlsTestServer() {
    // Set before the connection below, so the accept loop sees it on waking and returns instead of
    // serving that connection.
    stopping_ = true;
    boost::system::error_code ignored;
    {
      // A blocking accept does not notice its acceptor closing; a connection wakes it.
      boost::asio::io_context waker;
      boost::asio::ip::tcp::socket knock(waker);
      knock.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ignored);
    }
    acceptor_.close(ignored);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      for (auto* socket : open_sockets_) socket->lowest_layer().close(ignored);
      released_ = true;
    }
    changed_.notify_all();
    // Once the accept thread has ended nothing adds to connection_threads_, so the list can be
    // walked without the lock.
    accept_thread_.join();
    for (auto& thread : connection_threads_) thread.join();
    std::filesystem::remove(ca_file_, ignored);
  }

  // A new handler applies from the next request logged; one already running is not replaced.
  void handle(Handler handler) {
    std::lock_guard<std::mutex> hold(mutex_);
    handler_ = std::move(handler);
  }

  const std::string& host_name() const { return host_name_; }
  unsigned short port() const { return port_; }
  std::string origin() const { return "https://" + host_name_ + ":" + std::to_string(port_); }
  std::string ca_file() const { return ca_file_.string(); }
  std::string resolve_entry() const {
    return host_name_ + ":" + std::to_string(port_) + ":127.0.0.1";
  }

  std::vector<LoggedRequest> log() {
    std::lock_guard<std::mutex> hold(mutex_);
    return log_;
  }
  std::size_t request_count() {
    std::lock_guard<std::mutex> hold(mutex_);
    return log_.size();
  }
  // Connections whose peer closed them while an answer was held or dripping.
  int closed_by_peer() { return closed_by_peer_; }
  // A connection counts from before its handshake until its serving thread is done with it.
  int open_connections() {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(open_sockets_.size());
  }
  // Waits until `count` requests have arrived (or the time is up).
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The log is never cleared, so `count` is a total since the server started, not a number of
    // further requests.
    return changed_.wait_for(hold, limit, [&] { return log_.size() >= count; });
  }
  bool wait_for_closed_by_peer(int count,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, limit, [&] { return closed_by_peer_ >= count; });
  }
  // Ends every held answer (its connection closes).
  void release_held() {
    std::lock_guard<std::mutex> hold(mutex_);
    // The flag stays set, so replies held later end at once as well.
    released_ = true;
    changed_.notify_all();
  }

 private:
  using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

  void accept_loop() {
    while (!stopping_) {
      boost::system::error_code error;
      boost::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, error);
      if (error || stopping_) return;
      std::lock_guard<std::mutex> hold(mutex_);
      // Finished threads also stay in the list until the destructor joins them.
      connection_threads_.emplace_back(
          [this, s = std::make_shared<boost::asio::ip::tcp::socket>(std::move(socket))]() mutable {
            serve(std::move(*s));
          });
    }
  }

  void serve(boost::asio::ip::tcp::socket socket) {
    Stream stream(std::move(socket), ssl_);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // Checked under the mutex that the destructor takes to close the streams: a connection is
      // either listed in time to be closed there or not served at all.
      if (stopping_) return;
      open_sockets_.push_back(&stream);
    }
    boost::system::error_code error;
    stream.handshake(boost::asio::ssl::stream_base::server, error);
    // Kept across requests, because a read may already take in bytes of the next one.
    boost::beast::flat_buffer buffer;
    while (!error) {
      // A parser handles a single message, so each request gets a new one; going over either limit
      // is a read error and ends the connection.
      boost::beast::http::request_parser<boost::beast::http::string_body> parser;
      parser.body_limit(64 * 1024 * 1024);
      parser.header_limit(64 * 1024);
      boost::beast::http::read(stream, buffer, parser, error);
      if (error) break;
      auto& request = parser.get();
      LoggedRequest logged;
      logged.method = std::string(request.method_string());
      logged.target = std::string(request.target());
      for (const auto& field : request) {
        std::string name(field.name_string());
        // The cast matters because tolower is undefined for negative char values.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        logged.headers.emplace_back(name, std::string(field.value()));
      }
      logged.body = request.body();
      Handler handler;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        // Logged before it is answered, so wait_for_requests() also sees a request whose answer is
        // held.
        log_.push_back(logged);
        // Copied so that it runs without the lock: a handler may call log() or handle(), and a
        // slow one does not stop other connections. It can run on several threads at once, and an
        // exception leaving it would end the process.
        handler = handler_;
      }
      changed_.notify_all();
      ScriptedReply reply = handler ? handler(logged) : ScriptedReply{404, {}, "{}"};
      if (!answer(stream, reply)) break;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    open_sockets_.remove(&stream);
  }

  // The length is a parameter of its own so that a reply can declare more than it sends.
  static std::string head(const ScriptedReply& reply, std::size_t length) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
    for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    return text;
  }

  // False when the connection ends after this answer.
  bool answer(Stream& stream, const ScriptedReply& reply) {
    boost::system::error_code error;
    using Mode = ScriptedReply::Mode;
    switch (reply.mode) {
      case Mode::whole:
        boost::asio::write(stream, boost::asio::buffer(head(reply, reply.body.size()) + reply.body),
                           error);
        return !error;
      case Mode::declare_length_only:
        boost::asio::write(stream, boost::asio::buffer(head(reply, reply.declared_length)), error);
        // The client has its headers by now and is left waiting for a body.
        wait_released_or_closed(stream);
        return false;
      case Mode::drip: {
        boost::asio::write(stream, boost::asio::buffer(head(reply, reply.body.size())), error);
        // A body of 50 bytes at the default 100 ms takes about 5 seconds; the pause after each
        // byte doubles as the check for a closed peer.
        for (std::size_t i = 0; i < reply.body.size() && !error; ++i) {
          boost::asio::write(stream, boost::asio::buffer(&reply.body[i], 1), error);
          if (error) break;
          if (peer_closed_within(stream, reply.drip_interval)) {
            ++closed_by_peer_;
            changed_.notify_all();
            return false;
          }
        }
        // A failed write is counted as a close by the peer too, whether it hit the headers or a
        // body byte.
        if (error) {
          ++closed_by_peer_;
          changed_.notify_all();
        }
        return !error;
      }
      case Mode::hold:
        wait_released_or_closed(stream);
        return false;
      case Mode::until_close: {
        // No declared length: the body runs to the end of the connection.
        std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
        for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
        text += "Connection: close\r\n\r\n" + reply.body;
        boost::asio::write(stream, boost::asio::buffer(text), error);
        // Sends the TLS closing alert, by which the client can tell a finished body from one cut
        // off.
        stream.shutdown(error);
        return false;
      }
    }
    return false;
  }

  // Sleeps for `interval`, watching whether the peer closed the connection meanwhile.
  bool peer_closed_within(Stream& stream, std::chrono::milliseconds interval) {
    auto& socket = stream.lowest_layer();
    const auto end = std::chrono::steady_clock::now() + interval;
    while (std::chrono::steady_clock::now() < end) {
      // Shutdown reports false, so it is not counted as a close by the peer.
      if (stopping_) return false;
      pollfd fd{socket.native_handle(), POLLIN | POLLRDHUP, 0};
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      // The remaining time is rounded down, so 0.4 ms becomes 0; waiting at least 1 ms avoids
      // spinning through the last fraction.
      int ready = ::poll(&fd, 1, std::max(left, 1));
      if (ready > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR))) return true;
      if (ready > 0 && (fd.revents & POLLIN)) {
        char byte;
        // Peeking leaves the bytes for the TLS stream, and a result of 0 means the end of the
        // stream. With real data waiting, poll would return at once each time, so the short sleep
        // keeps the loop from spinning.
        if (::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return false;
  }

  // Notices a release by looking at the flag between watches of 20 ms, not through changed_,
  // because it has to watch the socket meanwhile.
  void wait_released_or_closed(Stream& stream) {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(mutex_);
        if (released_ || stopping_) return;
      }
      if (peer_closed_within(stream, std::chrono::milliseconds(20))) {
        ++closed_by_peer_;
        changed_.notify_all();
        return;
      }
    }
  }

  std::string host_name_;
  // Never run: accepting, reading and writing are all blocking calls. It must be declared before
  // acceptor_, which is built from it.
  boost::asio::io_context io_;
  boost::asio::ssl::context ssl_;
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  unsigned short port_ = 0;
  std::filesystem::path ca_file_;
  std::thread accept_thread_;
  std::vector<std::thread> connection_threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Points to streams on the stacks of serve(), so each entry is removed, under mutex_, before its
  // stream is destroyed.
  std::list<Stream*> open_sockets_;
  std::vector<LoggedRequest> log_;
  Handler handler_;
  // Atomic because the accept loop and the socket watch read it without holding mutex_.
  std::atomic<bool> stopping_{false};
  bool released_ = false;
  std::atomic<int> closed_by_peer_{0};
};

}  // namespace velandro::test_support
