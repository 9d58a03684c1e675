/*
 * Turns the developer settings file into a Backend in one pass: the members are checked for
 * presence and type, then the url and key go to load_backend_settings with the file's own rules
 * and engine options, and a failed check returns its reason as text.
 */
#include "backend/local_backend_settings.hpp"

#ifdef VELANDRO_DEV_BUILD
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/url.hpp"

namespace velandro {

Result<std::unique_ptr<Backend>, std::string> load_local_backend(
    const std::filesystem::path& file) {
  std::ifstream in(file);
  // With exceptions turned off, an absent, empty or malformed file gives a discarded value, which
  // the next check refuses.
  auto json = nlohmann::json::parse(in, nullptr, false);
  constexpr std::array<const char*, 7> kKeys = {"url",
                                                "publishableKey",
                                                "caFile",
                                                "address",
                                                "port",
                                                "hostedDomainSuffix",
                                                "publishableKeyPrefix"};
  if (json.is_discarded() || !json.is_object() || json.size() != kKeys.size())
    return std::string("the local backend settings are unreadable");
  // The object is known to have seven members, so finding all seven names also proves that there
  // is no other.
  for (const char* key : kKeys) {
    auto it = json.find(key);
    const bool number = std::string_view(key) == "port";
    if (it == json.end() || (number ? !it->is_number_unsigned() : !it->is_string()))
      return std::string("the local backend settings lack ") + key;
  }
  const std::string suffix = json["hostedDomainSuffix"];
  const std::string prefix = json["publishableKeyPrefix"];
  const nlohmann::json project = {{"url", json["url"]}, {"publishableKey", json["publishableKey"]}};
  auto url = parse_url(json["url"].get<std::string>());
  if (!url) return std::string("the local backend url is unreadable");
  HttpEngineOptions options;
  options.ca_file = json["caFile"].get<std::string>();
  // The url is parsed here for its host: host x.test, port 8443 and address A give the entry
  // "x.test:8443:A".
  options.resolve = {url->host + ":" + std::to_string(json["port"].get<unsigned>()) + ":" +
                     json["address"].get<std::string>()};
  return load_backend_settings(project.dump(), {suffix, prefix}, std::move(options));
}

}  // namespace velandro
#endif
