/*
 * Turns the page's JSON request into a typed Operation, or into an argument error at the first
 * problem found. The op tag picks both the allowed field names and the variant to build. Unknown
 * keys are refused before any field is read, so a request with both an extra and a missing field
 * reports the extra one. FieldReader then checks each value's type and converts it, and its errors
 * pass unchanged up to the caller.
 */
#include "ble/ble_request.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace velandro {
namespace {

constexpr std::string_view kKey = "request";
constexpr std::array<std::string_view, 9> kOps = {
    "state", "close", "scan", "stopScan", "connect", "disconnect", "discover", "read", "write"};

// Joins the names in the order given, each in backticks: "service" and "scan" become `service`,
// `scan`. An empty list gives an empty string, which is why check_keys words that case separately.
std::string quoted_list(std::span<const std::string_view> names) {
  std::string out;
  for (auto name : names) out += (out.empty() ? "`" : ", `") + std::string(name) + "`";
  return out;
}

// Reads the fields of one variant: exactly `fields` besides `op`.
class FieldReader {
 public:
  // Keeps references to the arguments and the request, so the reader must not outlive either. The
  // field names are views, here into string literals.
  FieldReader(const Args& args, const nlohmann::json& request, std::vector<std::string_view> fields)
      : args_(args), request_(request), fields_(std::move(fields)) {}

  // Answers nothing when every key is allowed. A missing field is not noticed here but by the
  // getter that later looks for it.
  std::optional<ArgError> check_keys() const {
    for (const auto& [key, value] : request_.items()) {
      if (key == "op") continue;
      if (std::find(fields_.begin(), fields_.end(), key) == fields_.end()) {
        if (fields_.empty())
          return args_.invalid(kKey,
                               "unknown field " + ticked_prefix(key) + ", there are no fields");
        return args_.invalid(kKey, "unknown field " + ticked_prefix(key) + ", expected one of " +
                                       quoted_list(fields_));
      }
    }
    return std::nullopt;
  }

  ArgResult<std::string> text(std::string_view key) const {
    auto it = request_.find(key);
    if (it == request_.end())
      return args_.invalid(kKey, "missing field `" + std::string(key) + "`");
    if (!it->is_string()) return type_error(*it, "a string");
    return it->get<std::string>();
  }

  // Goes through text first, so a missing or non-string value gets that error, and only a string
  // that does not parse is called an invalid UUID.
  ArgResult<Uuid> uuid(std::string_view key) const {
    auto value = text(key);
    if (!value) return value.error();
    auto parsed = parse_uuid(*value);
    if (!parsed) return args_.invalid(kKey, "invalid UUID in field `" + std::string(key) + "`");
    return *parsed;
  }

  // Accepts an array of integers from 0 to 255 and stops at the first bad item. An empty array is
  // valid and gives no bytes.
  ArgResult<std::vector<std::uint8_t>> bytes(std::string_view key) const {
    auto it = request_.find(key);
    if (it == request_.end())
      return args_.invalid(kKey, "missing field `" + std::string(key) + "`");
    if (!it->is_array()) return type_error(*it, "a sequence");
    std::vector<std::uint8_t> out;
    out.reserve(it->size());
    for (const auto& item : *it) {
      if (!item.is_number_integer()) return type_error(item, "u8");
      // JSON integers may be stored signed or unsigned, so each is compared in its own type and a
      // huge unsigned value is not converted before the check. Both 256 and -1 are refused here,
      // while 3.5 already failed as the wrong type.
      if (item.is_number_unsigned()
              ? item.get<std::uint64_t>() > 255
              : item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 255)
        return args_.invalid(kKey, "invalid value: integer `" + item.dump() + "`, expected u8");
      out.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
    }
    return out;
  }

 private:
  ArgError type_error(const nlohmann::json& value, std::string_view expected) const {
    return args_.invalid(kKey, "invalid type: " + json_value_description(value) + ", expected " +
                                   std::string(expected));
  }

  const Args& args_;
  const nlohmann::json& request_;
  std::vector<std::string_view> fields_;
};

#define VELANDRO_TRY(var, expr) \
  auto var = (expr);            \
  if (!var) return var.error();

// Expects an op that parse_operation has found in kOps, with its keys checked. The read order
// decides which error is reported: a scan lacking both fields complains about service.
ArgResult<Operation> parse_fields(const std::string& op, const FieldReader& r) {
  if (op == "state") return Operation(ble_op::State{});
  if (op == "close") return Operation(ble_op::Close{});
  if (op == "scan") {
    VELANDRO_TRY(service, r.uuid("service"));
    VELANDRO_TRY(scan, r.uuid("scan"));
    return Operation(ble_op::Scan{*service, *scan});
  }
  if (op == "stopScan") {
    VELANDRO_TRY(scan, r.uuid("scan"));
    return Operation(ble_op::StopScan{*scan});
  }
  // The remaining five ops all address a link, so id and link are read once for them. The id is
  // only required to be a string at this point.
  VELANDRO_TRY(id, r.text("id"));
  VELANDRO_TRY(link, r.uuid("link"));
  if (op == "connect") return Operation(ble_op::Connect{*id, *link});
  if (op == "disconnect") return Operation(ble_op::Disconnect{*id, *link});
  if (op == "discover") return Operation(ble_op::Discover{*id, *link});
  VELANDRO_TRY(service, r.uuid("service"));
  VELANDRO_TRY(characteristic, r.uuid("characteristic"));
  if (op == "read") return Operation(ble_op::Read{*id, *link, *service, *characteristic});
  VELANDRO_TRY(bytes, r.bytes("bytes"));
  // No test for "write" is needed, as it is the only op left. A new op needs its own branch above,
  // plus entries in kOps and fields_of.
  return Operation(ble_op::Write{*id, *link, *service, *characteristic, std::move(*bytes)});
}

#undef VELANDRO_TRY

// Must agree with what parse_fields reads: a name missing here is refused as unknown, and a
// surplus one would be accepted but ignored. The empty default serves state and close.
std::vector<std::string_view> fields_of(const std::string& op) {
  if (op == "scan") return {"service", "scan"};
  if (op == "stopScan") return {"scan"};
  if (op == "connect" || op == "disconnect" || op == "discover") return {"id", "link"};
  if (op == "read") return {"id", "link", "service", "characteristic"};
  if (op == "write") return {"id", "link", "service", "characteristic", "bytes"};
  return {};
}

}  // namespace

ArgResult<Operation> parse_operation(const Args& args, const nlohmann::json& request) {
  // On a value that is not an object, find answers end(), so an array or a number is refused as
  // lacking op.
  auto op = request.find("op");
  if (op == request.end()) return args.invalid(kKey, "missing field `op`");
  if (!op->is_string()) return args.invalid(kKey, "invalid type: expected a string tag `op`");
  std::string name = op->get<std::string>();
  if (std::find(kOps.begin(), kOps.end(), name) == kOps.end())
    return args.invalid(
        kKey, "unknown variant " + ticked_prefix(name) + ", expected one of " + quoted_list(kOps));
  FieldReader reader(args, request, fields_of(name));
  if (auto extra = reader.check_keys()) return *extra;
  return parse_fields(name, reader);
}

}  // namespace velandro
