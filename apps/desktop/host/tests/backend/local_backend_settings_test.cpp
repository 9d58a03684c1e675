#include "backend/local_backend_settings.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../store/store_fixture.hpp"

namespace velandro {
namespace {

nlohmann::json good_settings() {
  return {{"url", "https://local.velandro.test:55321"},
          {"publishableKey", "sb_publishable_local"},
          {"caFile", "/tmp/ca.pem"},
          {"address", "127.0.0.1"},
          {"port", 55321},
          {"hostedDomainSuffix", ".velandro.test"},
          {"publishableKeyPrefix", "sb_publishable_"}};
}

TEST(LocalBackendSettingsTest, TheFileIsReadStrictlyAndCheckedLikeTheEmbeddedSettings) {
  testing::TempFolder folder;
  const auto file = folder.path() / "settings.json";
  auto load = [&](const nlohmann::json& settings) {
    std::ofstream(file) << settings.dump();
    return load_local_backend(file);
  };
  auto loaded = load(good_settings());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ((*loaded)->project().url, "https://local.velandro.test:55321");
  EXPECT_EQ((*loaded)->project().publishable_key, "sb_publishable_local");

  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
  };
  const std::vector<Case> cases = {
      {"plain http", [](auto& s) { s["url"] = "http://local.velandro.test:55321"; }},
      {"a path", [](auto& s) { s["url"] = "https://local.velandro.test:55321/x"; }},
      {"outside the suffix", [](auto& s) { s["url"] = "https://local.example.com:55321"; }},
      {"a key without the prefix", [](auto& s) { s["publishableKey"] = "anon-key-123456789"; }},
      {"an extra member", [](auto& s) { s["extra"] = 1; }},
      {"no authority file", [](auto& s) { s.erase("caFile"); }},
      {"a port as text", [](auto& s) { s["port"] = "55321"; }},
  };
  for (const auto& c : cases) {
    auto settings = good_settings();
    c.change(settings);
    EXPECT_FALSE(load(settings).ok()) << c.name;
  }
  std::ofstream(file) << "not json";
  EXPECT_FALSE(load_local_backend(file).ok());
  EXPECT_FALSE(load_local_backend(folder.path() / "missing.json").ok());
}

}  // namespace
}  // namespace velandro
