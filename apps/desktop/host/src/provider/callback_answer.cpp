/*
 * Builds the HTTP answer in one string, choosing the body first so that the length header and the
 * appended text agree.
 */
#include "provider/callback_answer.hpp"

namespace velandro {

std::string callback_answer(bool found) {
  const std::string_view body = found ? kCallbackPage : std::string_view();
  std::string answer = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  answer +=
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Security-Policy: default-src 'none'\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Cache-Control: no-store\r\n"
      "Connection: close\r\n"
      "Content-Length: ";
  // Content-Length counts bytes, not characters: the page's one accented letter counts as two.
  answer += std::to_string(body.size());
  answer += "\r\n\r\n";
  answer += body;
  return answer;
}

}  // namespace velandro
