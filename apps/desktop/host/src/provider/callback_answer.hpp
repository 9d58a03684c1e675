#pragma once

#include <string>
#include <string_view>

namespace velandro {

// The page the browser shows once it is back: 114 bytes of UTF-8, no final line feed.
inline constexpr std::string_view kCallbackPage =
    "Velandro\n\nPuedes regresar a la aplicaci\xC3\xB3n y cerrar esta ventana.\n"
    "You can return to the app and close this window.";

// The listener's whole answer, byte for byte:
//   HTTP/1.1 <status>
//   Content-Type: text/plain; charset=utf-8
//   Content-Security-Policy: default-src 'none'
//   Referrer-Policy: no-referrer
//   Cache-Control: no-store
//   Connection: close
//   Content-Length: <n>
//   <blank line><body>
// "200 OK" carries the page; "404 Not Found" an empty body.
std::string callback_answer(bool found);

}  // namespace velandro
