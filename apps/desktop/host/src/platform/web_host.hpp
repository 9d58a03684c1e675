#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command/call_reply.hpp"
#include "command/event_channel.hpp"
#include "common/main_thread.hpp"
#include "common/result.hpp"
#include "context/app_context.hpp"
#include "platform/asset_origin.hpp"
#include "platform/windows.hpp"

namespace velandro {

// What the application registers with the web host before it is built.
struct WebHostHooks {
  // Runs once on the main thread when the event loop is ready, before any window exists.
  std::function<Status<std::string>()> setup;
  // A second launch of the program reached this, the running instance.
  std::function<void()> second_launch;
  // An exit request (signal, session end), with its exit code if any; true prevents the exit.
  std::function<bool(std::optional<std::int32_t>)> exit_request;
  // One call of the page: the JSON text {"cmd": name, "args": {..}}, answered through the
  // reply; the channel port carries the messages of the channels the page passed.
  std::function<void(std::string_view, std::shared_ptr<ReplyPort>, std::shared_ptr<ChannelPort>)>
      command;
};

// A navigation the window's web view starts takes place only when the rule answers true.
using NavigationRule = std::function<bool(std::string_view url)>;

// The web-view framework: application and event loop, single instance, the window and its web
// view, the asset protocol, the IPC with event channels, and the run events.
class WebHost {
 public:
  virtual ~WebHost() = default;

  // The origin the embedded assets are served under.
  virtual AssetOrigin asset_origin() const = 0;

  // Builds the application. Fails with the framework's reason when the event loop, the web
  // view runtime or the single-instance facility cannot be initialised.
  virtual Status<std::string> build(const AppContext& context, WebHostHooks hooks) = 0;

  // Creates a window from its definition, loading its start page. Every request of the page
  // to open a new window is denied.
  virtual Status<std::string> create_window(const WindowDefinition& definition,
                                            NavigationRule navigation) = 0;

  virtual Windows& windows() = 0;
  virtual MainThread& main_thread() = 0;

  // Runs the event loop until the application exits; answers the process's exit status.
  virtual int run() = 0;
};

// The framework's text around a setup failure.
std::string setup_failure_text(std::string_view error);

// The framework's text around a failed build.
std::string build_failure_text(std::string_view error);

}  // namespace velandro
