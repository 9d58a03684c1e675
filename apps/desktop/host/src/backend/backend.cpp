/*
 * Turns settings text into a ready Backend, and starts each request to it with the project's key.
 */
#include "backend/backend.hpp"

namespace velandro {

Result<std::unique_ptr<Backend>, std::string> load_backend_settings(std::string_view text,
                                                                    const ProjectRules& rules,
                                                                    HttpEngineOptions options) {
  // The settings are checked first, so bad text starts no client and no client thread.
  auto project = parse_project(text, rules);
  if (!project) return project.error();
  auto client = HttpEngine::create(std::move(options));
  // The engine's own error is replaced by text, because this function reports its failures as
  // strings.
  if (!client) return std::string("the HTTP client cannot be built");
  return std::make_unique<Backend>(std::move(project).value(), std::move(client).value());
}

HttpRequest backend_request(const Backend& backend, std::string method, std::string url) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.push_back({"apikey", SecretText(backend.project().publishable_key)});
  return request;
}

}  // namespace velandro
