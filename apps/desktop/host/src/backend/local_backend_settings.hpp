#pragma once

// The developer build's way to the local backend: its settings file, written by the backend at
// every start. The release build has none of this.
#ifdef VELANDRO_DEV_BUILD
#include <filesystem>
#include <memory>
#include <string>

#include "backend/backend.hpp"

namespace velandro {

// Reads {"url","publishableKey","caFile","address","port","hostedDomainSuffix",
// "publishableKeyPrefix"} (exactly these) and builds the Backend: the url checked like the
// embedded settings, under the file's suffix and prefix; the url's host resolved to `address`
// at `port` only; only `caFile` trusted. Still https only.
Result<std::unique_ptr<Backend>, std::string> load_local_backend(const std::filesystem::path& file);

}  // namespace velandro
#endif
