#pragma once

// A raw TCP client for the sign-in listener, so a test can send whatever a browser or a
// stranger might: any bytes, slowly, or nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace velandro::test_support {

class LoopbackClient {
 public:
  // Connects to 127.0.0.1:port from `from` (any address of 127.0.0.0/8); fails when nothing
  // listens.
  explicit LoopbackClient(unsigned port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (from != nullptr) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~LoopbackClient() { ::close(fd_); }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Ends the sending side: the listener reads the end of the stream.
  void finish_sending() { ::shutdown(fd_, SHUT_WR); }
  // Everything until the listener closes the connection (or 10 s pass).
  std::string read_all() {
    std::string answer;
    char buffer[4096];
    for (;;) {
      const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
  }
  // Seconds until the listener closes the connection, reading and dropping anything it sends.
  double seconds_until_closed() {
    const auto start = std::chrono::steady_clock::now();
    (void)read_all();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// One request as a whole; answers what came back before the close.
inline std::string exchange_once(unsigned port, std::string_view request) {
  LoopbackClient client(port);
  if (!client.connected()) return "<refused>";
  client.send(request);
  return client.read_all();
}

// Whether a listener holds the port: binding it answers false while one does.
inline bool port_is_free(unsigned port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd, 1) == 0;
  ::close(fd);
  return bound;
}

}  // namespace velandro::test_support
