/*
 * Turns a page's request into one that can be sent to the backend, and the backend's answer into
 * the reply the page gets. The page works with handles, and the Vault links them to the real
 * tokens: gate_call resolves a handle on the way out, and finish_call passes authentication
 * answers through ingest_session on the way back. The exchange itself runs between these two.
 * GatedCall carries what the later steps need, namely whether the answer is an authentication one
 * and which handle a logout must forget.
 */
#include "backend/request_gate.hpp"

#include "backend/allow_list.hpp"
#include "common/base64.hpp"
#include "vault/ingest_session.hpp"
#include "vault/tokens.hpp"

namespace velandro {
namespace {

// CR, LF and NUL fail this test, so a value that passes cannot end its header line early.
bool visible_ascii_or_tab(std::string_view value) {
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 32 || byte > 126)) return false;
  }
  return true;
}

// The URL standard's percent-encode set for the query of a special URL: controls, space,
// non-ASCII, and " # < > '. A "%" stays: the page sends an encoded query.
std::string encode_query(std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(query.size());
  for (char c : query) {
    // The unsigned byte keeps the shift and the table index in range for non-ASCII input: a space
    // (0x20) becomes "%20", and the UTF-8 pair C3 A9 becomes "%C3%A9".
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'') {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// These exact paths are sent without an authorization header, even if the page supplied one;
// gate_call requires a handle for every other path.
bool is_unauthenticated_path(std::string_view path) {
  return path == "/auth/v1/token" || path == "/auth/v1/signup" || path == "/auth/v1/verify" ||
         path == "/auth/v1/resend" || path == "/auth/v1/recover";
}

// The first match wins. Only a GET of a stored object gets the largest limit; an upload or delete
// under the same path falls through to the general one.
std::size_t reply_limit_for(const RiderRequest& request) {
  if (request.path.starts_with("/auth/v1/")) return kAuthReplyLimit;
  if (request.method == "GET" && request.path.starts_with("/storage/v1/object/"))
    return kStoredFileReplyLimit;
  return kReplyLimit;
}

struct KeptHeader {
  std::string_view name;
  std::string_view only_value;  // empty: any value
};
// Names are compared as written, in lower case. "authorization" is absent on purpose of the
// filter: gate_call adds that header itself, with the real token.
constexpr std::array<KeptHeader, 11> kKeptHeaders = {{{"range", {}},
                                                      {"accept", {}},
                                                      {"prefer", {}},
                                                      {"range-unit", {}},
                                                      {"content-type", {}},
                                                      {"x-client-info", {}},
                                                      {"cache-control", {}},
                                                      {"x-supabase-api-version", {}},
                                                      {"x-upsert", "false"},
                                                      {"accept-profile", "api"},
                                                      {"content-profile", "api"}}};

// A header that is not kept is dropped without an error: "x-upsert: true" finds its name, fails on
// the value and is left out, while the call goes on.
bool keeps_header(std::string_view name, std::string_view value) {
  for (const auto& kept : kKeptHeaders) {
    if (kept.name == name) return kept.only_value.empty() || kept.only_value == value;
  }
  return false;
}

// The decoded bytes may hold a secret, so the caller's vector is overwritten once the copy is
// made; its contents must not be used afterwards.
SecretText bytes_text(std::vector<std::uint8_t>& bytes) {
  SecretText text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return text;
}

// The refresh grant sends exactly {"refresh_token": real}; the page's handle is swapped.
Result<SecretText> refresh_body(Vault& vault, const SecretText& decoded) {
  auto json = nlohmann::json::parse(decoded.view(), nullptr, false);
  if (json.is_discarded()) return HostError::invalid;
  // Text that is not JSON, an empty body included, is "invalid"; JSON that carries no handle
  // string is "credential".
  if (!json.is_object()) return HostError::credential;
  auto handle = json.find("refresh_token");
  if (handle == json.end() || !handle->is_string()) return HostError::credential;
  auto real = refresh_token_for(vault, handle->get_ref<const std::string&>());
  if (!real) return real.error();
  // The body is built anew from the token alone, so other members the page sent are not forwarded.
  SecretText body;
  body.append("{\"refresh_token\":");
  append_json_string(body, real->view());
  body.push_back('}');
  return body;
}

// The storage delete sends exactly {"prefixes": [one ride object path]}.
Result<SecretText> delete_body(const SecretText& decoded) {
  auto json = nlohmann::json::parse(decoded.view(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return HostError::invalid;
  auto prefixes = json.find("prefixes");
  if (prefixes == json.end() || !prefixes->is_array() || prefixes->size() != 1 ||
      !(*prefixes)[0].is_string())
    return HostError::invalid;
  // The reference points into `json`, which has to stay alive until the path is appended below.
  const auto& path = (*prefixes)[0].get_ref<const std::string&>();
  if (!check_ride_object_path(path)) return HostError::invalid;
  SecretText body;
  body.append("{\"prefixes\":[");
  append_json_string(body, path);
  body.append("]}");
  return body;
}

}  // namespace

const std::vector<std::string>& reply_header_names() {
  static const std::vector<std::string> names = {"content-type", "content-range", "retry-after",
                                                 "x-supabase-api-version", "x-relay-error"};
  return names;
}

Result<GatedCall> gate_call(const Backend& backend, Vault& vault, const RiderRequest& request) {
  // 1. Limits.
  if (request.query.size() > kQueryLimit ||
      request.query.find_first_of("\r\n#") != std::string::npos)
    return HostError::invalid;
  if (request.headers.size() > kHeaderCountLimit) return HostError::invalid;
  if (request.body && request.body->size() > kBodyTextLimit) return HostError::invalid;
  if (request.method == "GET" && request.body) return HostError::invalid;
  // 2. Allow-list.
  if (!is_allowed_call(request.method, request.path, request.query)) return HostError::invalid;
  // 3. Address.
  std::string url = backend.project().url + request.path;
  // The limit was checked on the raw query. Encoding can triple its length, so 8,192 characters
  // may become 24,576 here.
  if (!request.query.empty()) url += "?" + encode_query(request.query);
  // 4. The request, with "apikey".
  GatedCall call;
  call.http = backend_request(backend, request.method, std::move(url));
  call.http.reply_limit = reply_limit_for(request);
  call.http.keep_headers = reply_header_names();
  call.auth_reply = request.path.starts_with("/auth/v1/");
  // 5. Headers.
  bool unsendable = false;
  const std::string* authorization = nullptr;
  for (const auto& [name, value] : request.headers) {
    // The size limit applies to every header, even one the filter then drops.
    if (value.size() > kHeaderValueLimit) return HostError::invalid;
    if (name == "authorization") authorization = &value;
    if (!keeps_header(name, value)) continue;
    // Only noted here, so that a credential or body error found later is reported in preference to
    // "network".
    if (!visible_ascii_or_tab(value)) unsendable = true;
    call.http.headers.push_back({name, SecretText(value)});
  }
  // 6. Authorization.
  if (!is_unauthenticated_path(request.path)) {
    constexpr std::string_view kScheme = "Bearer ";
    // The scheme is matched with its exact case and one space. "Bearer " with nothing after it
    // gets through, and the empty handle is left to access_token_for.
    if (authorization == nullptr || authorization->size() < kScheme.size() ||
        !authorization->starts_with(kScheme))
      return HostError::credential;
    const std::string handle = authorization->substr(kScheme.size());
    auto real = access_token_for(vault, handle);
    if (!real) return real.error();
    SecretText value(kScheme);
    value.append(real->view());
    call.http.headers.push_back({"authorization", std::move(value)});
    // This keeps the page's handle, not the token, because forget_access_handle takes the handle.
    if (request.path == "/auth/v1/logout") call.logout_handle = handle;
  }
  // 7. Body.
  if (request.method != "GET") {
    SecretText decoded;
    if (request.body) {
      auto bytes = base64_decode_strict(*request.body);
      if (!bytes) return HostError::invalid;
      decoded = bytes_text(*bytes);
    }
    // The whole query must match for the body to be rebuilt as a refresh grant; bodies outside the
    // two cases here are sent just as decoded.
    if (request.path == "/auth/v1/token" && request.query == "grant_type=refresh_token") {
      auto rebuilt = refresh_body(vault, decoded);
      if (!rebuilt) return rebuilt.error();
      decoded = std::move(rebuilt).value();
    } else if (request.method == "DELETE" && request.path == "/storage/v1/object/ride-files") {
      auto rebuilt = delete_body(decoded);
      if (!rebuilt) return rebuilt.error();
      decoded = std::move(rebuilt).value();
    }
    // Set even when the page sent no body, so a non-GET call has an empty body rather than none.
    call.http.body = std::move(decoded);
  }
  // A kept value outside visible ASCII cannot go on the wire.
  if (unsendable) return HostError::network;
  return call;
}

Result<nlohmann::json> finish_call(Vault& vault, const GatedCall& call, Result<HttpReply> answer) {
  if (!answer) return answer.error();
  HttpReply& reply = *answer;
  // The engine does not follow redirects, so a 3xx answer arrives here as an ordinary status.
  if (reply.status >= 300 && reply.status <= 399) return HostError::network;
  std::string body;
  // An empty authentication answer skips the parse, which would refuse it, and becomes an empty
  // body.
  if (call.auth_reply && !reply.body.empty()) {
    auto json = nlohmann::json::parse(reply.body.view(), nullptr, false);
    if (json.is_discarded()) return HostError::network;
    auto ingested = ingest_session(vault, json);
    if (!ingested) return ingested.error();
    // Written only after ingest_session has worked on `json`, so the page gets the changed
    // document and not the backend's original text.
    const std::string text = json.dump();
    body = base64_encode(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } else {
    body = base64_encode(reply.body.bytes());
  }
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : reply.headers) headers[name] = value;
  return nlohmann::json{{"status", reply.status}, {"headers", std::move(headers)}, {"body", body}};
}

Status<> forget_logout_handle(Vault& vault, const GatedCall& call) {
  if (!call.logout_handle) return Unit{};
  // The sessions are reached through the lock, which is held until the handle has been forgotten.
  auto state = vault.state().lock();
  if (!state) return HostError::credential;
  (*state)->sessions.forget_access_handle(*call.logout_handle);
  return Unit{};
}

}  // namespace velandro
