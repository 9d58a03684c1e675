/*
 * Turns a JSON object into a StoreRequest, or into a reason naming the first thing found wrong.
 * `op` picks a row of one table, and that row decides which other fields are allowed and required.
 * Extra fields are reported before missing ones, and the strings are then moved out of the object.
 * The form of the path itself is not checked here.
 */
#include "store/store_request.hpp"

#include <array>
#include <string_view>

#include "command/args.hpp"

namespace velandro {
namespace {

struct Variant {
  std::string_view op;
  StoreOp kind;
  std::string_view second;  // empty when the variant has only `path`
};

// Names here must stay distinct: the lookup does not stop at a match, so the last of two equal
// names would win. writeBytes takes its data in `text`, like the other two writes.
constexpr std::array<Variant, 12> kVariants = {{
    {"directory", StoreOp::directory, ""},
    {"list", StoreOp::list, ""},
    {"exists", StoreOp::exists, ""},
    {"readText", StoreOp::read_text, ""},
    {"readBytes", StoreOp::read_bytes, ""},
    {"writeText", StoreOp::write_text, "text"},
    {"writeBytes", StoreOp::write_bytes, "text"},
    {"append", StoreOp::append, "text"},
    {"move", StoreOp::move, "to"},
    {"moveIfAbsent", StoreOp::move_if_absent, "to"},
    {"remove", StoreOp::remove, ""},
    {"capacity", StoreOp::capacity, ""},
}};

std::string ticked(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text.push_back('`');
  text.append(name);
  text.push_back('`');
  return text;
}

std::string expected_ops() {
  std::string list;
  for (const auto& variant : kVariants) list += (list.empty() ? "" : ", ") + ticked(variant.op);
  return list;
}

StoreRequestError type_error(const nlohmann::json& value) {
  return {"invalid type: " + json_value_description(value) + ", expected a string"};
}

}  // namespace

Result<StoreRequest, StoreRequestError> parse_store_request(nlohmann::json request) {
  if (!request.is_object())
    return StoreRequestError{"invalid type: " + json_value_description(request) +
                             ", expected internally tagged enum Request"};
  auto tag = request.find("op");
  if (tag == request.end()) return StoreRequestError{"missing field `op`"};
  if (!tag->is_string()) return type_error(*tag);
  const std::string op = tag->get<std::string>();
  const Variant* variant = nullptr;
  for (const auto& candidate : kVariants) {
    if (candidate.op == op) variant = &candidate;
  }
  if (variant == nullptr)
    return StoreRequestError{"unknown variant " + ticked_prefix(op) + ", expected one of " +
                             expected_ops()};

  // A default JSON object iterates in key order, so the field reported is the first unknown one by
  // name: {"op":"list","b":1,"a":1} answers with `a`, even though `path` is missing too.
  for (auto it = request.begin(); it != request.end(); ++it) {
    const std::string& key = it.key();
    if (key == "op" || key == "path" || (!variant->second.empty() && key == variant->second))
      continue;
    std::string expected = variant->second.empty()
                               ? ticked("path")
                               : ticked("path") + " or " + ticked(variant->second);
    return StoreRequestError{"unknown field " + ticked_prefix(key) + ", expected " + expected};
  }

  StoreRequest parsed{variant->kind, {}, {}};
  // Moving the string out is possible because the request is this function's own object. It leaves
  // the DOM string in an unspecified state, so a field can be read only once.
  auto read_field = [&](std::string_view name, std::string& out) -> Status<StoreRequestError> {
    auto it = request.find(name);
    if (it == request.end()) return StoreRequestError{"missing field " + ticked(name)};
    if (!it->is_string()) return type_error(*it);
    out = std::move(it->get_ref<std::string&>());
    return Unit{};
  };
  // {"op":"move"} lacks both of its fields and reports `path`, since that one is read first.
  if (auto path = read_field("path", parsed.path); !path) return path.error();
  if (!variant->second.empty()) {
    if (auto second = read_field(variant->second, parsed.second); !second) return second.error();
  }
  return parsed;
}

}  // namespace velandro
