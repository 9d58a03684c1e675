#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "backend/http_engine.hpp"
#include "backend/pending_calls.hpp"
#include "backend/project.hpp"
#include "common/result.hpp"

namespace velandro {

// The shared state of backend access: the checked settings, the one client and the running
// calls. Lives for the whole process.
class Backend {
 public:
  Backend(Project project, std::unique_ptr<HttpEngine> client)
      : project_(std::move(project)), client_(std::move(client)) {}

  const Project& project() const noexcept { return project_; }
  HttpEngine& client() noexcept { return *client_; }
  PendingCalls& pending() noexcept { return pending_; }

 private:
  Project project_;
  std::unique_ptr<HttpEngine> client_;
  PendingCalls pending_;
};

// Checks the settings text and builds the client. The error names the failed check; setup
// reports every failure as "Cannot initialize Velandro services".
Result<std::unique_ptr<Backend>, std::string> load_backend_settings(std::string_view text,
                                                                    const ProjectRules& rules,
                                                                    HttpEngineOptions options = {});

// The start of every backend request: the method, the absolute address and "apikey".
HttpRequest backend_request(const Backend& backend, std::string method, std::string url);

}  // namespace velandro
