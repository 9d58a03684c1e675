#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velandro::bench {

// A fresh folder for one benchmark run, on the same volume as the build when it is given.
class BenchFolder {
 public:
  explicit BenchFolder(const std::string& name) {
    const char* build = std::getenv("VELANDRO_BUILD_DIR");
    std::filesystem::path base =
        build != nullptr ? std::filesystem::path(build) : std::filesystem::temp_directory_path();
    path_ = base / ("bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velandro::bench
