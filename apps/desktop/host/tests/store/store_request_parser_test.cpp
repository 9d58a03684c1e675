/*
 * Checks how a JSON request becomes a typed store request and how store paths are validated and
 * split, all without opening a database. The parser tests look at the shape of a request: a known
 * op, exactly the fields that op takes, and a string in each. The rules for paths are tested apart
 * from it, through validate_store_path and split_store_path.
 */
#include <gtest/gtest.h>

#include "store/store_path.hpp"
#include "store/store_request.hpp"

namespace velandro {
namespace {

TEST(StoreRequestParser, AcceptsEachVariantWithExactlyItsFields) {
  // `second` is the op's other field, whether it is called text or to. It is empty for ops without
  // one, and also for an append of empty text, so it does not tell the two apart.
  struct Case {
    nlohmann::json request;
    StoreOp op;
    std::string second;
  };
  const std::vector<Case> cases = {
      {{{"op", "directory"}, {"path", "p"}}, StoreOp::directory, ""},
      {{{"op", "list"}, {"path", "p"}}, StoreOp::list, ""},
      {{{"op", "exists"}, {"path", "p"}}, StoreOp::exists, ""},
      {{{"op", "readText"}, {"path", "p"}}, StoreOp::read_text, ""},
      {{{"op", "readBytes"}, {"path", "p"}}, StoreOp::read_bytes, ""},
      {{{"op", "writeText"}, {"path", "p"}, {"text", "t"}}, StoreOp::write_text, "t"},
      {{{"op", "writeBytes"}, {"path", "p"}, {"text", "QQ=="}}, StoreOp::write_bytes, "QQ=="},
      {{{"op", "append"}, {"path", "p"}, {"text", ""}}, StoreOp::append, ""},
      {{{"op", "move"}, {"path", "p"}, {"to", "q"}}, StoreOp::move, "q"},
      {{{"op", "moveIfAbsent"}, {"path", "p"}, {"to", "q"}}, StoreOp::move_if_absent, "q"},
      {{{"op", "remove"}, {"path", "p"}}, StoreOp::remove, ""},
      {{{"op", "capacity"}, {"path", ""}}, StoreOp::capacity, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_store_request(c.request);
    ASSERT_TRUE(parsed.ok()) << c.request.dump() << ": " << parsed.error().reason;
    EXPECT_EQ(parsed->op, c.op);
    EXPECT_EQ(parsed->path, c.request["path"].get<std::string>());
    EXPECT_EQ(parsed->second, c.second);
  }
}

TEST(StoreRequestParser, RefusesAnythingButAnExactVariant) {
  // `reason` is only the start of the expected message.
  struct Case {
    std::string json;
    std::string reason;
  };
  // Op names are matched exactly, case included. A move with text in place of to is reported as an
  // unknown field, not as a missing `to`, so unknown fields are noticed first.
  const std::vector<Case> cases = {
      {R"({"path":"p"})", "missing field `op`"},
      {R"({"op":3,"path":"p"})", "invalid type: integer `3`, expected a string"},
      {R"({"op":null,"path":"p"})", "invalid type: null, expected a string"},
      {R"({"op":"Directory","path":"p"})", "unknown variant `Directory`"},
      {R"({"op":"readtext","path":"p"})", "unknown variant `readtext`"},
      {R"({"op":"read_text","path":"p"})", "unknown variant `read_text`"},
      {R"({"op":"","path":"p"})", "unknown variant ``"},
      {R"({"op":"delete","path":"p"})", "unknown variant `delete`"},
      {R"({"op":"list"})", "missing field `path`"},
      {R"({"op":"writeText","path":"p"})", "missing field `text`"},
      {R"({"op":"move","path":"p","text":"q"})", "unknown field `text`, expected `path` or `to`"},
      {R"({"op":"list","path":"p","text":"q"})", "unknown field `text`, expected `path`"},
      {R"({"op":"capacity","path":"","extra":1})", "unknown field `extra`, expected `path`"},
      {R"({"op":"list","path":3})", "invalid type: integer `3`, expected a string"},
      {R"({"op":"list","path":null})", "invalid type: null, expected a string"},
      {R"({"op":"writeText","path":"p","text":["t"]})",
       "invalid type: sequence, expected a string"},
      {R"({"op":"move","path":"p","to":{"x":1}})", "invalid type: map, expected a string"},
      {R"({"op":"append","path":"p","text":true})",
       "invalid type: boolean `true`, expected a string"},
      {R"({"op":"writeBytes","path":"p","text":1.5})",
       "invalid type: floating point `1.5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_store_request(nlohmann::json::parse(c.json));
    ASSERT_FALSE(parsed.ok()) << c.json;
    // Comparing the prefix lets the table leave out the tail of a message, such as the list of
    // variants, which is checked in full once below.
    EXPECT_EQ(parsed.error().reason.substr(0, c.reason.size()), c.reason) << c.json;
  }
  auto unknown = parse_store_request({{"op", "rename"}, {"path", "p"}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().reason,
            "unknown variant `rename`, expected one of `directory`, `list`, `exists`, "
            "`readText`, `readBytes`, `writeText`, `writeBytes`, `append`, `move`, "
            "`moveIfAbsent`, `remove`, `capacity`");
}

TEST(StorePath, ValidatesTheWholePathAndEachSegment) {
  const std::string seg200(200, 's');
  // Three segments of 200, three slashes and 37 more make 600 + 3 + 37 = 640, the longest path
  // allowed, with no segment above its own limit of 200.
  std::string path640 = seg200 + "/" + seg200 + "/" + seg200 + "/" + std::string(37, 't');
  ASSERT_EQ(path640.size(), 640u);
  // Only the exact segments . and .. are reserved, so "...", ".x" and "x." pass. The empty path is
  // valid and names the root.
  for (const std::string& good :
       {std::string(""), std::string("a"), std::string("a/b"), std::string("..."),
        std::string("a.b.c"), std::string(".x"), std::string("x."), std::string("a/.../b"),
        std::string("A-Z_0.9"), seg200, path640}) {
    EXPECT_TRUE(validate_store_path(good).ok()) << good;
  }
  // The first entry is 641 bytes with short enough segments, so it breaks only the total limit;
  // 201 letters break only the segment limit. The string with a NUL needs its explicit length, as
  // it would otherwise end at "a", which is a good path.
  for (const std::string& bad :
       {path640 + "t",         std::string(201, 's'), std::string("/a"),   std::string("a/"),
        std::string("a//b"),   std::string("/"),      std::string("."),    std::string(".."),
        std::string("a/.."),   std::string("./a"),    std::string("a b"),  std::string("é"),
        std::string("a\0", 2), std::string("a\tb"),   std::string("a:b"),  std::string("a\\b"),
        std::string("a*"),     std::string("a?b"),    std::string("[ab]"), std::string("a~")}) {
    EXPECT_FALSE(validate_store_path(bad).ok()) << bad;
  }
}

TEST(StorePath, SplitsIntoParentAndName) {
  struct Case {
    std::string path;
    std::string parent;
    std::string name;
  };
  // The split is at the last slash. A top-level name gets the empty parent, which is the root's
  // own path.
  for (const auto& c :
       std::vector<Case>{{"a", "", "a"}, {"a/b", "a", "b"}, {"a/b/c.json", "a/b", "c.json"}}) {
    auto parts = split_store_path(c.path);
    ASSERT_TRUE(parts.ok()) << c.path;
    EXPECT_EQ(parts->parent, c.parent);
    EXPECT_EQ(parts->name, c.name);
  }
  // The empty path passes validation but cannot be split, because the root has no name.
  for (const char* bad : {"", "a/", "/a", "a/.."}) {
    auto parts = split_store_path(bad);
    ASSERT_FALSE(parts.ok()) << bad;
    EXPECT_EQ(parts.error(), HostError::invalid);
  }
}

}  // namespace
}  // namespace velandro
