#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "command/args.hpp"
#include "common/uuid.hpp"

namespace velandro {

// The page's `request` of ble_operation, tagged by `op`.
namespace ble_op {
struct State {};
struct Close {};
struct Scan {
  Uuid service;
  Uuid scan;
};
struct StopScan {
  Uuid scan;
};
struct Connect {
  std::string id;
  Uuid link;
};
struct Disconnect {
  std::string id;
  Uuid link;
};
struct Discover {
  std::string id;
  Uuid link;
};
struct Read {
  std::string id;
  Uuid link;
  Uuid service;
  Uuid characteristic;
};
struct Write {
  std::string id;
  Uuid link;
  Uuid service;
  Uuid characteristic;
  std::vector<std::uint8_t> bytes;
};
}  // namespace ble_op

using Operation =
    std::variant<ble_op::State, ble_op::Close, ble_op::Scan, ble_op::StopScan, ble_op::Connect,
                 ble_op::Disconnect, ble_op::Discover, ble_op::Read, ble_op::Write>;

// Strict reading: a known `op`, every key of the variant present with its type, no other key.
// A refusal is the framework's plain "invalid args" text for the key `request`.
ArgResult<Operation> parse_operation(const Args& args, const nlohmann::json& request);

}  // namespace velandro
