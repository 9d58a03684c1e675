/*
 * Parses page text into JSON while noting excess depth and repeated keys, and measures the depth
 * of values already parsed. Reader gets the parser's events one by one and keeps its position as a
 * stack of pointers to the open containers. What it notes is filed under the member of the watched
 * object in which it occurred. The depth walk likewise keeps its own list instead of recursing.
 */
#include "command/page_json.hpp"

#include <utility>
#include <vector>

namespace velandro {
namespace {

using Json = nlohmann::json;

// Builds the value like nlohmann's own DOM reader (the last of repeated keys wins), but
// keeps depth and repeated keys in view and keeps nothing below the limit; the text is still
// read to its end, so a syntax error further on is still one.
class Reader final : public nlohmann::json_sax<Json> {
 public:
  Reader(Json& root, PageJsonNotes& notes, std::string_view members_of)
      : root_(root),
        notes_(notes),
        members_of_(members_of),
        members_level_(members_of.empty() ? 1 : 2) {}

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(v); }
  bool string(string_t& v) override { return scalar(std::move(v)); }
  bool binary(binary_t& v) override { return scalar(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    // Inside a skipped container the stack still ends at an outer one, so storing this key would
    // put it in the wrong object.
    if (skipped_ > 0) return true;
    Json& object = *stack_.back();
    const std::size_t level = stack_.size();
    if (level == 1) top_key_ = k;
    // With "args" watched, {"args":{"a":1,"a":2}} notes a under a, and
    // {"args":{"a":{"x":1,"x":2}}} notes x under a. try_emplace keeps the first repetition found
    // for each member.
    if (members_open_ && level == members_level_) {
      member_ = k;
      if (object.contains(k)) notes_.duplicate_keys.try_emplace(k, k);
    } else if (members_open_ && level > members_level_ && object.contains(k)) {
      notes_.duplicate_keys.try_emplace(member_, k);
    }
    slot_ = &object[k];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  Json* place(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      // Growing the array may move its elements, but the stack holds no pointer to them now, as
      // earlier children were popped when they closed.
      top.push_back(std::move(v));
      return &top.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  bool scalar(Json v) {
    if (skipped_ == 0) place(std::move(v));
    return true;
  }

  bool open(Json empty) {
    // With "args" watched, the root and args take two levels, and each argument's value may then
    // nest kMaxPageJsonDepth containers.
    if (skipped_ > 0 || stack_.size() >= members_level_ + kMaxPageJsonDepth) {
      // The increment must stay first so that it runs for each skipped container; close counts
      // back down to find where storing resumes.
      if (skipped_++ == 0 && !notes_.too_deep)
        notes_.too_deep = members_open_ && stack_.size() > members_level_ ? member_ : "";
      return true;
    }
    // An object inside a root array sits at the same level as a member's value but belongs to no
    // key.
    const bool array_parent = !stack_.empty() && stack_.back()->is_array();
    stack_.push_back(place(std::move(empty)));
    if (stack_.size() == members_level_ && stack_.back()->is_object() && !array_parent &&
        (members_of_.empty() || top_key_ == members_of_))
      members_open_ = true;
    return true;
  }

  bool close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    if (stack_.size() == members_level_) members_open_ = false;
    stack_.pop_back();
    return true;
  }

  Json& root_;
  PageJsonNotes& notes_;
  const std::string members_of_;
  // Stack size at which the watched object is open: 1 when it is the root itself, 2 when it is the
  // value of a root key.
  const std::size_t members_level_;
  std::vector<Json*> stack_;
  Json* slot_ = nullptr;
  std::string top_key_;
  std::string member_;
  bool members_open_ = false;
  std::size_t skipped_ = 0;
};

}  // namespace

PageJson read_page_json(std::string_view text, std::string_view members_of) {
  PageJson out;
  Reader reader(out.value, out.notes, members_of);
  // A syntax error may leave a half-built value, so it is replaced by the discarded mark that
  // callers test for.
  if (!Json::sax_parse(text, &reader)) out.value = Json(Json::value_t::discarded);
  return out;
}

bool json_deeper_than(const Json& value, std::size_t limit) {
  // Each entry is a container and its depth; scalars add nothing.
  std::vector<std::pair<const Json*, std::size_t>> pending;
  // The outermost container counts as depth 1, so [[1]] is deeper than 1 but not deeper than 2.
  if (value.is_structured()) pending.emplace_back(&value, 1);
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > limit) return true;
    for (const auto& child : *node) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return false;
}

// Repeated keys are already merged in a parsed value, so only too_deep can be filled here, with
// the first member over the limit.
PageJsonNotes page_json_notes(const Json& object) {
  PageJsonNotes notes;
  if (!object.is_object()) return notes;
  for (const auto& [key, value] : object.items()) {
    if (json_deeper_than(value, kMaxPageJsonDepth)) {
      notes.too_deep = key;
      break;
    }
  }
  return notes;
}

}  // namespace velandro
