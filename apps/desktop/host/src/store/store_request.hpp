#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "common/result.hpp"

namespace velandro {

enum class StoreOp {
  directory,
  list,
  exists,
  read_text,
  read_bytes,
  write_text,
  write_bytes,
  append,
  move,
  move_if_absent,
  remove,
  capacity,
};

// One request of the local file tree. `path` is always present; `second` is the variant's
// other field (`text` or `to`) when it has one.
struct StoreRequest {
  StoreOp op;
  std::string path;
  std::string second;
};

// Why a request object does not parse, in the framework's words (e.g. "missing field `path`").
struct StoreRequestError {
  std::string reason;
};

// Strict: an object tagged by "op" naming a variant exactly; exactly that variant's fields,
// each a JSON string. Takes the object by value so large texts move rather than copy.
Result<StoreRequest, StoreRequestError> parse_store_request(nlohmann::json request);

}  // namespace velandro
