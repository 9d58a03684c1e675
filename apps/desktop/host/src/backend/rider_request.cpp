/*
 * Reads the page's call argument into a RiderRequest, or returns a text saying what is wrong with
 * it. Two shapes are accepted, an object with named members and an array of five values in the
 * order of kMembers. parse_rider_request reduces both to five pointers into the caller's JSON, and
 * from_members does the type checks for both.
 */
#include "backend/rider_request.hpp"

#include <array>
#include <string_view>

#include "command/args.hpp"

namespace velandro {
namespace {

// The order matters: it gives the array form its positions, and its first three names label the
// text members in from_members.
constexpr std::array<std::string_view, 5> kMembers = {"method", "path", "query", "headers", "body"};

std::string expected_list() {
  std::string out;
  for (auto member : kMembers) out += (out.empty() ? "`" : ", `") + std::string(member) + "`";
  return out;
}

// Reads a string member into `out`; the refusal reason otherwise.
std::optional<std::string> read_text(const nlohmann::json& value, std::string_view member,
                                     std::string& out) {
  if (!value.is_string())
    return "invalid type: " + json_value_description(value) + ", expected a string for `" +
           std::string(member) + "`";
  out = value.get<std::string>();
  return std::nullopt;
}

// A null pointer means that the member was absent. The first problem found is returned, in the
// order method, path, query, headers, body.
Result<RiderRequest, std::string> from_members(const nlohmann::json* method,
                                               const nlohmann::json* path,
                                               const nlohmann::json* query,
                                               const nlohmann::json* headers,
                                               const nlohmann::json* body) {
  RiderRequest request;
  const std::array<std::pair<const nlohmann::json*, std::string*>, 3> texts = {
      {{method, &request.method}, {path, &request.path}, {query, &request.query}}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].first == nullptr) return "missing field `" + std::string(kMembers[i]) + "`";
    if (auto refused = read_text(*texts[i].first, kMembers[i], *texts[i].second)) return *refused;
  }
  if (headers == nullptr) return std::string("missing field `headers`");
  if (!headers->is_object())
    return "invalid type: " + json_value_description(*headers) + ", expected a map for `headers`";
  // A JSON object holds each name once, so no two headers here have an identical name; names that
  // differ in case stay separate.
  for (const auto& [name, value] : headers->items()) {
    if (!value.is_string())
      return "invalid type: " + json_value_description(value) + ", expected a string for header";
    request.headers.emplace_back(name, value.get<std::string>());
  }
  // An absent body and a JSON null both leave `request.body` unset, whereas "" sets it to an empty
  // string.
  if (body != nullptr && !body->is_null()) {
    std::string body_text;
    if (auto refused = read_text(*body, "body", body_text)) return *refused;
    request.body = std::move(body_text);
  }
  return request;
}

}  // namespace

Result<RiderRequest, std::string> parse_rider_request(const nlohmann::json& value) {
  if (value.is_array()) {
    // The array form cannot leave out a trailing body: four elements are refused, and a call
    // without a body passes null as the fifth.
    if (value.size() != kMembers.size())
      return "invalid length " + std::to_string(value.size()) +
             ", expected struct Request with 5 elements";
    return from_members(&value[0], &value[1], &value[2], &value[3], &value[4]);
  }
  if (!value.is_object())
    return "invalid type: " + json_value_description(value) + ", expected struct Request";
  // Slots start as null, and those still null after the loop are the missing members.
  std::array<const nlohmann::json*, 5> found{};
  for (const auto& [name, member] : value.items()) {
    bool known = false;
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
      if (name == kMembers[i]) {
        found[i] = &member;
        known = true;
      }
    }
    // Unknown names are refused before missing ones are looked for, so {"foo":1} reports `foo` and
    // not the absent `method`.
    if (!known) return "unknown field `" + name + "`, expected one of " + expected_list();
  }
  return from_members(found[0], found[1], found[2], found[3], found[4]);
}

}  // namespace velandro
