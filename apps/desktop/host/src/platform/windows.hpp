#pragma once

#include <memory>
#include <string_view>

namespace velandro {

// Operations on one window, as the page and the run events may ask for them. Each may fail;
// callers that must try the next step regardless ignore the answer.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual bool unminimize() = 0;
  virtual bool show() = 0;
  virtual bool focus() = 0;
  virtual bool request_close() = 0;
  virtual bool destroy() = 0;
};

// Looks a window up by its label ("main"); nothing when it does not exist (yet, or any more).
class Windows {
 public:
  virtual ~Windows() = default;
  virtual std::shared_ptr<WindowOps> find(std::string_view label) = 0;
};

}  // namespace velandro
