#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/credential_store.hpp"
#include "platform/dialogs.hpp"
#include "platform/keep_awake.hpp"
#include "platform/opener.hpp"
#include "platform/sim/memory_credential_store.hpp"

namespace velandro::fuzz {

// A credential store of this process that can be emptied, so the vault over it lives as long
// as the host: a vault made anew per input takes a new strand, whose service keeps a mutex per
// slot it first hands out, and an input holding more memory after it than before reads to
// libFuzzer as a possible leak, checked with a scan of the whole heap.
class FuzzCredentials final : public CredentialStore {
 public:
  Result<std::optional<SecretText>> read(std::string_view service,
                                         std::string_view account) override {
    return entries_->read(service, account);
  }
  Status<> write(std::string_view service, std::string_view account,
                 std::span<const std::uint8_t> secret) override {
    return entries_->write(service, account, secret);
  }
  void clear() { entries_ = std::make_unique<MemoryCredentialStore>(); }

 private:
  std::unique_ptr<MemoryCredentialStore> entries_ = std::make_unique<MemoryCredentialStore>();
};

// Dialogs that answer at once, as a rider who always picks the same files: a box is accepted
// when it has a message, an import picks the prepared file, a save writes one fixed file (so
// the folder never grows, whatever names the page suggests).
class FuzzDialogs final : public Dialogs {
 public:
  FuzzDialogs(std::filesystem::path import_file, std::filesystem::path save_file)
      : import_file_(std::move(import_file)), save_file_(std::move(save_file)) {}

  void confirm(MessageBoxSpec box, std::function<void(bool)> done) override {
    done(!box.message.empty());
  }
  void open_one(FileFilter,
                std::function<void(std::optional<std::filesystem::path>)> done) override {
    done(import_file_);
  }
  void save(std::string, FileFilter,
            std::function<void(std::optional<std::filesystem::path>)> done) override {
    done(save_file_);
  }

 private:
  std::filesystem::path import_file_;
  std::filesystem::path save_file_;
};

// A desktop that opens whatever it is handed.
class FuzzOpener final : public Opener {
 public:
  bool open_url(std::string_view) override { return true; }
  bool open_settings(SettingsPage) override { return true; }
};

// A system that grants every keep-awake request.
class FuzzKeepAwake final : public KeepAwake {
 public:
  std::optional<std::uint64_t> acquire(const KeepAwakeReason&) override { return ++next_; }
  void release(std::uint64_t) override {}

 private:
  std::uint64_t next_ = 0;
};

}  // namespace velandro::fuzz
