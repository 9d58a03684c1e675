#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace velandro {

// One HTTP request as the page describes it for rider_call.
struct RiderRequest {
  std::string method;
  std::string path;
  std::string query;  // without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // standard base64; none: no body
};

// Reads the strict form: an object with exactly method, path, query, headers (an object of
// strings) and optionally body (a string or null), or an array of the five in that order.
// Unknown members are refused here; repeated ones by the dispatcher, which sees the raw text.
// The error is the reason of the framework's argument refusal.
Result<RiderRequest, std::string> parse_rider_request(const nlohmann::json& value);

}  // namespace velandro
