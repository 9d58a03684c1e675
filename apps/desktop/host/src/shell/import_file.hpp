#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "common/result.hpp"
#include "shell/file_rules.hpp"

namespace velandro {

// Reads the file the rider chose to import: {name, data (base64)}. Runs on the blocking pool.
// Only a regular file is read (links followed); a directory, FIFO, socket or device is
// "invalid" and never read. An unknown extension or a file over the limit is "invalid"; a
// file that cannot be opened or read is "storage".
Result<nlohmann::json> read_import_file(const std::string& path, const FileLimits& limits = {});

}  // namespace velandro
