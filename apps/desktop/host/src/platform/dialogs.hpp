#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velandro {

// A confirmation box: level information, the page's texts shown as they are. One button
// (accept) when cancel is absent, two otherwise.
struct MessageBoxSpec {
  std::string title;
  std::string message;
  std::string accept;
  std::optional<std::string> cancel;
};

// One named file filter; extensions without the dot, matched in any letter case.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// Native dialogs owned by the main window. Every operation is started on the main thread and
// returns at once; `done` runs once, on the main thread, when the rider has answered. No
// operation runs a nested event loop.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // true when the accept button was chosen; the cancel button and closing the box are false.
  virtual void confirm(MessageBoxSpec box, std::function<void(bool accepted)> done) = 0;

  // One existing file; nothing when dismissed.
  virtual void open_one(FileFilter filter,
                        std::function<void(std::optional<std::filesystem::path>)> done) = 0;

  // A file to create or replace; nothing when dismissed.
  virtual void save(std::string suggested_name, FileFilter filter,
                    std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

}  // namespace velandro
