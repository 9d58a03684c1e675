#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

#include "platform/volume_info.hpp"
#include "store/execute_store_request.hpp"
#include "store/store.hpp"
#include "store/store_request.hpp"

namespace velandro::testing {

// A fresh folder under the system temp directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("velandro-store-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class FakeVolumeInfo final : public VolumeInfo {
 public:
  std::optional<std::uint64_t> answer = 1'000'000;
  bool throws = false;
  std::filesystem::path asked;
  std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder) override {
    asked = folder;
    if (throws) throw std::runtime_error("volume query blew up");
    return answer;
  }
};

// The answer of one request in the page's envelope form, or {"refused": reason} when the
// request does not parse.
inline nlohmann::json run_request(Store& store, VolumeInfo& volume, const nlohmann::json& request) {
  auto parsed = parse_store_request(request);
  if (!parsed) return {{"refused", parsed.error().reason}};
  auto answer = execute_store_request(store, *parsed, volume);
  if (!answer) return {{"ok", false}, {"error", host_error_value(answer.error())}};
  return {{"ok", true}, {"value", *answer}};
}

inline nlohmann::json ok(nlohmann::json value = nullptr) {
  return {{"ok", true}, {"value", std::move(value)}};
}
inline nlohmann::json fails(std::string_view kind) { return {{"ok", false}, {"error", kind}}; }

// One store in a fresh folder, with helpers to query its database directly.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_store(folder_.path());
    ASSERT_TRUE(opened.ok());
    store_ = std::move(opened).value();
  }

  nlohmann::json run(const nlohmann::json& request) {
    return run_request(*store_, volume_, request);
  }

  // Runs each request in turn and checks its answer; `label` names the table row.
  void run_steps(const std::string& label,
                 const std::vector<std::pair<nlohmann::json, nlohmann::json>>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(run(steps[i].first), steps[i].second)
          << label << ", step " << i << ": " << steps[i].first.dump();
    }
  }

  // The first column of every row of a query, as text.
  std::vector<std::string> query(const std::string& sql) {
    std::vector<std::string> rows;
    auto guard = store_->state().lock();
    auto statement = (*guard)->db.statement(sql);
    if (!statement) {
      ADD_FAILURE() << "bad query " << sql;
      return rows;
    }
    while (statement->step() == SQLITE_ROW) rows.emplace_back(statement->column_bytes(0));
    return rows;
  }
  std::int64_t count(const std::string& sql) {
    auto guard = store_->state().lock();
    auto statement = (*guard)->db.statement(sql);
    if (!statement || statement->step() != SQLITE_ROW) {
      ADD_FAILURE() << "bad count " << sql;
      return -1;
    }
    return statement->column_int(0);
  }

  TempFolder folder_;
  FakeVolumeInfo volume_;
  std::unique_ptr<Store> store_;
};

// prefix followed by the decimal number; built by appending, which GCC 12's optimiser does not
// misread as an overlapping copy the way "text" + std::string can be.
inline std::string numbered(std::string_view prefix, long number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

inline nlohmann::json req(std::string op, std::string path) {
  return {{"op", std::move(op)}, {"path", std::move(path)}};
}
inline nlohmann::json req(std::string op, std::string path, std::string key, std::string value) {
  return {{"op", std::move(op)}, {"path", std::move(path)}, {std::move(key), std::move(value)}};
}
inline nlohmann::json write_text(std::string path, std::string text) {
  return req("writeText", std::move(path), "text", std::move(text));
}
inline nlohmann::json append(std::string path, std::string text) {
  return req("append", std::move(path), "text", std::move(text));
}
inline nlohmann::json write_bytes(std::string path, std::string base64) {
  return req("writeBytes", std::move(path), "text", std::move(base64));
}
inline nlohmann::json mv(std::string from, std::string to) {
  return req("move", std::move(from), "to", std::move(to));
}
inline nlohmann::json mv_if_absent(std::string from, std::string to) {
  return req("moveIfAbsent", std::move(from), "to", std::move(to));
}

}  // namespace velandro::testing
