/*
 * Runs the application's page in a WebKitGTK view inside a GTK application and links it to the
 * host. build registers the application, which in the first instance emits "startup" and so brings
 * up the web context and the setup hook; create_window then loads the start page from the asset
 * scheme, and run enters the main loop. Page messages arrive in on_command and on_framework and
 * are answered through ScriptReply; messages to the page go out through deliver. The signal
 * handlers share one Impl, whose committed_uri and navigation rule decide whether a message is
 * accepted.
 */
#include "platform/linux/gtk_web_host.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <iostream>
#include <string_view>
#include <utility>

#include "build_settings.hpp"
#include "command/close_listeners.hpp"
#include "command/framework_commands.hpp"
#include "command/page_channels.hpp"
#include "context/navigation_rule.hpp"
#include "platform/linux/gtk_main_thread.hpp"

namespace velandro {
namespace {

constexpr const char* kAssetScheme = "velandro";
// How often the web process looks at its memory use, in seconds.
constexpr double kMemoryCheckSeconds = 120;
constexpr const char* kAssetHost = "app";
// This name and kFrameworkHandler appear again as literals in the signal details in prepare_web;
// both places must change together, or messages reach no handler.
constexpr const char* kCommandHandler = "velandro";
constexpr const char* kFrameworkHandler = "velandroFramework";

// Timers and animations of a hidden or minimised window keep their full rate.
constexpr std::string_view kThrottlingFeatures[] = {"HiddenPageDOMTimerThrottling",
                                                    "HiddenPageCSSAnimationSuspension"};

// The only context-menu entries the page keeps: text editing. Reload, Back and the like would
// bypass the page's own rules.
bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      return true;
    default:
      return false;
  }
}

std::string to_text(JSCValue* value) {
  gchar* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Answers one script message. The answer is always a value (the envelope as JSON text): an
// error reply would reach the page as an Error object rather than the bare kind string.
class ScriptReply final : public ReplyPort {
 public:
  // WebKit lends the reply and the context for the signal handler only, so both are referenced
  // here to allow an answer after it has returned.
  ScriptReply(MainThread& main_thread, WebKitScriptMessageReply* reply, JSCContext* context)
      : main_thread_(main_thread),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}

  // Makes sure the page's promise settles even when a command drops its port without answering.
  ~ScriptReply() override {
    if (reply_) answer(Answer::of_message("Command ended without an answer"));
  }

  void answer(Answer answer) override {
    // Clearing both members makes the first answer the only one; later calls, and the destructor,
    // return at once.
    auto* reply = std::exchange(reply_, nullptr);
    auto* context = std::exchange(context_, nullptr);
    if (!reply) return;
    // Invalid UTF-8 is replaced rather than thrown on. JSON escapes control characters, so no NUL
    // byte inside the text can cut it short at c_str().
    std::string text =
        answer.envelope().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The lambda now owns both references and releases them once the value is returned, so it does
    // not depend on this object, which may be gone by the time the loop runs it.
    auto give = [reply, context, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    // Replies are made on the main thread; once the loop is gone nobody is left to answer.
    if (main_thread_.is_current()) {
      give();
    } else {
      (void)main_thread_.post(std::move(give));
    }
  }

 private:
  MainThread& main_thread_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

// Lives on the heap behind impl_, so its address stays fixed. Signal handlers, posted work and the
// channel callback keep that address as a raw pointer or reference.
struct GtkWebHost::Impl {
  GtkWebHostOptions options;
  const AppContext* context = nullptr;
  WebHostHooks hooks;
  GtkMainThread main_thread;
  GtkWindows windows;

  GtkApplication* app = nullptr;
  // Null until on_startup has run, which happens in the first instance only; create_window refuses
  // to work without it.
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Not an owned reference: the window's widget tree owns the view, and on_window_destroy clears
  // this pointer.
  WebKitWebView* view = nullptr;
  NavigationRule navigation;
  // The address of the page now loaded, empty before the first commit and after the page has
  // ended. sender_allowed refuses messages while it is empty.
  std::string committed_uri;
  bool setup_failed = false;

  std::shared_ptr<PageChannels> channels;
  std::unique_ptr<CloseListeners> close_listeners;
  // Built on close_listeners and declared after it, so it is destroyed first.
  std::unique_ptr<FrameworkCommands> framework;

  AssetOrigin origin() const { return {kAssetScheme, kAssetHost}; }

  ~Impl() {
    // Comes first so that no queued work, which may refer to this Impl, runs while the members are
    // taken down.
    main_thread.stop();
    if (app) g_object_unref(app);
    if (content) g_object_unref(content);
    if (web_context) g_object_unref(web_context);
  }

  // The page that may call commands: the main frame of the app's own origin. Script messages
  // carry no frame, but the policy allows no frames and navigation keeps to the origin.
  bool sender_allowed() const {
    return view != nullptr && !committed_uri.empty() && navigation && navigation(committed_uri);
  }

  // Clearing the address shuts out messages until another page commits, and the new generation
  // separates the ended page from whatever loads next.
  void end_page() {
    committed_uri.clear();
    channels->begin_generation();
  }

  void deliver(std::uint64_t channel, std::uint64_t seq, const nlohmann::json& message) {
    // Messages that arrive after the window has gone are dropped.
    if (!view) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    // JavaScript numbers are doubles, so id and seq arrive exact up to 2^53.
    g_variant_builder_add(&args, "{sv}", "id", g_variant_new_double(static_cast<double>(channel)));
    g_variant_builder_add(&args, "{sv}", "seq", g_variant_new_double(static_cast<double>(seq)));
    std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    g_variant_builder_add(&args, "{sv}", "message", g_variant_new_string(text.c_str()));
    // The message travels as an argument, never as script source.
    webkit_web_view_call_async_javascript_function(
        view, "window.__velandroIpc.deliver(id, seq, JSON.parse(message));", -1,
        g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void exit_request() {
    // Without a hook nothing prevents the exit. A hook that returns true keeps the application
    // running.
    bool prevent = hooks.exit_request ? hooks.exit_request(std::nullopt) : false;
    if (!prevent && app) g_application_quit(G_APPLICATION(app));
  }

  // The web runtime is brought up in the running instance only: a second launch hands over
  // and ends without starting it.
  void prepare_web() {
    // The web process reads its whole memory map to check its usage, which blocks its main
    // thread for a few frames; every 30 s (the default) that drops two frames a minute on the
    // ride screen. Its limits act only far above what the page uses, so a slower look suffices.
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryCheckSeconds);
    // The memory settings can only be given at construction, hence g_object_new with the property
    // in place of the plain constructor.
    web_context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    webkit_web_context_register_uri_scheme(web_context, kAssetScheme, &Impl::on_asset_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
    if (options.automation) {
      webkit_web_context_set_automation_allowed(web_context, TRUE);
      g_signal_connect(web_context, "automation-started", G_CALLBACK(&Impl::on_automation_started),
                       this);
    }

    content = webkit_user_content_manager_new();
    // The null world name puts the handler in the page's own script world, where the page's code
    // can reach it.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kCommandHandler,
                                                                           nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, kFrameworkHandler, nullptr);
    g_signal_connect(content, "script-message-with-reply-received::velandro",
                     G_CALLBACK(&Impl::on_command), this);
    g_signal_connect(content, "script-message-with-reply-received::velandroFramework",
                     G_CALLBACK(&Impl::on_framework), this);
  }

  // --- GTK and WebKit signal handlers.

  static void on_startup(GApplication*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Must come before the setup hook: create_window returns an error as long as there is no web
    // context.
    self->prepare_web();
    auto done = self->hooks.setup ? self->hooks.setup() : Status<std::string>(Unit{});
    if (!done) {
      // build still succeeds in this case. The failure is kept here and becomes exit status 1 in
      // on_command_line.
      self->setup_failed = true;
      std::cerr << setup_failure_text(done.error()) << std::endl;
    }
  }

  // Runs in the first instance for its own launch and for later ones. The value returned becomes
  // the exit status of the process that was launched.
  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (g_application_command_line_get_is_remote(line)) {
      // A second launch: its arguments and working folder are not looked at.
      if (self->hooks.second_launch) self->hooks.second_launch();
      return 0;
    }
    return self->setup_failed ? 1 : 0;
  }

  static void on_query_end(GtkApplication*, gpointer data) {
    static_cast<Impl*>(data)->exit_request();
  }

  static gboolean on_signal(gpointer data) {
    static_cast<Impl*>(data)->exit_request();
    // Keeps the source installed, so a second SIGINT or SIGTERM is still handled when the hook
    // prevented the first exit.
    return G_SOURCE_CONTINUE;
  }

  static void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<AssetResponse> response;
    // The whole origin is checked before the path is used, since the path alone no longer tells
    // which host was asked for. Another host, or a path the assets do not have, ends in the
    // not-found error below.
    if (uri && is_app_origin(uri, self->origin()))
      response = self->context->assets.serve(webkit_uri_scheme_request_get_path(request));
    if (!response) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    const gsize size = response->body.size();
    // Copies the body, because WebKit may read the stream after this function has returned and
    // response is gone.
    GBytes* bytes = g_bytes_new(response->body.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(reply, 200, "OK");
    webkit_uri_scheme_response_set_content_type(reply, response->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
    // The policy is sent as a response header, as a web server would send it, and only for assets
    // that carry one.
    if (response->content_security_policy)
      soup_message_headers_append(headers, "Content-Security-Policy",
                                  response->content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
  }

  static gboolean on_command(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Shared because the hook may keep the port and answer later, also from another thread. If no
    // hook is set, the port dies at the end of this function and its destructor answers.
    auto port =
        std::make_shared<ScriptReply>(self->main_thread, reply, jsc_value_get_context(value));
    if (!self->sender_allowed()) {
      port->answer(Answer::of_message("IPC refused: the caller is not the application's page"));
    } else if (!jsc_value_is_string(value)) {
      port->answer(Answer::of_message("invalid IPC message: expected a JSON text"));
    } else if (self->hooks.command) {
      self->hooks.command(to_text(value), port, self->channels->port());
    }
    // Tells WebKit that the message is taken and that the reply may still follow; refusals have
    // already been answered through the port.
    return TRUE;
  }

  static gboolean on_framework(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // A local object is enough here: every branch answers before the function returns, directly on
    // the main thread.
    ScriptReply port(self->main_thread, reply, jsc_value_get_context(value));
    if (!self->sender_allowed()) {
      port.answer(Answer::of_message("IPC refused: the caller is not the application's page"));
    } else if (!jsc_value_is_string(value)) {
      port.answer(Answer::of_message("invalid framework message: expected a JSON text"));
    } else {
      // The generation is read at the time of the call, so the request is tied to the page that is
      // loaded now.
      port.answer(self->framework->handle(to_text(value), self->channels->generation()));
    }
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // FALSE leaves the decision to WebKit, which goes on with the load. A missing address, a
        // missing rule or a rule that says no all end in the ignore below.
        if (uri && self->navigation && self->navigation(uri)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
      default:
        return FALSE;
    }
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no new window, and the URL is not opened elsewhere
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // Only the commit matters: until then the old page is still in place and may go on sending
    // messages.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* self = static_cast<Impl*>(data);
    // Every commit starts a new generation, a reload of the same address included.
    self->channels->begin_generation();
    const char* uri = webkit_web_view_get_uri(view);
    self->committed_uri = uri ? uri : "";
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer data) {
    static_cast<Impl*>(data)->end_page();
  }

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
    // Removing an entry changes the menu's own list, so the loop walks a copy. The copy is
    // shallow, and g_list_free below frees its links only.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* it = items; it; it = it->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
      // Separators go as well, since the groups they divided may be gone. Entries without a stock
      // action also fail the editing test.
      if (webkit_context_menu_item_is_separator(item) ||
          !is_editing_action(webkit_context_menu_item_get_stock_action(item)))
        webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu at all
  }

  // TRUE keeps the window open, FALSE lets GTK destroy it. notify is called only when a live
  // listener exists.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The page decides only while a listener of the page shown now exists; a page that never
    // started or whose web process died cannot keep the window open.
    return self->close_listeners->has_live_listener() && self->close_listeners->notify();
  }

  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The view is destroyed along with its window; with the pointer cleared, deliver and
    // sender_allowed stop using it.
    self->view = nullptr;
    self->end_page();
  }

  // Gives the automation session the application's existing view instead of a new one; the result
  // is null once the window is destroyed.
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Impl*>(data)->view;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
  }
};

GtkWebHost::GtkWebHost(GtkWebHostOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  // Automation needs both the option and a developer build; in other builds the option has no
  // effect.
  impl_->options.automation = options.automation && build::kDeveloperBuild;
}

GtkWebHost::~GtkWebHost() = default;

AssetOrigin GtkWebHost::asset_origin() const { return impl_->origin(); }

Windows& GtkWebHost::windows() { return impl_->windows; }

GtkWindows& GtkWebHost::gtk_windows() { return impl_->windows; }

MainThread& GtkWebHost::main_thread() { return impl_->main_thread; }

Status<std::string> GtkWebHost::build(const AppContext& context, WebHostHooks hooks) {
  Impl& impl = *impl_;
  // Only the address is kept, and assets are served from it on each request, so context must
  // outlive the host.
  impl.context = &context;
  impl.hooks = std::move(hooks);
  // Reports a missing display as an ordinary error; GtkApplication's own startup would end the
  // process instead.
  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
  if (!impl.options.automation) {
    // The remote inspector would be developer tools by another door.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }

  impl.channels = PageChannels::create(
      impl.main_thread,
      [&impl](std::uint64_t channel, std::uint64_t seq, const nlohmann::json& message) {
        impl.deliver(channel, seq, message);
      });
  impl.close_listeners = std::make_unique<CloseListeners>(impl.channels);
  impl.framework = std::make_unique<FrameworkCommands>(*impl.close_listeners, [&impl] {
    // Returns false when there is no such window to close. The posted work looks it up again,
    // because the window may go away in between.
    if (!impl.windows.gtk_window_for("main")) return false;
    // After the answer is on its way.
    return impl.main_thread.post([&impl] {
      if (auto window = impl.windows.find("main")) window->destroy();
    });
  });

  const std::string id(context.identity.identifier);
  // The id must have the form of a GApplication id, with at least one dot. The flag sends every
  // launch, later ones included, to the first instance's "command-line" signal.
  impl.app = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  // "query-end" is emitted only for an application registered with the session, and the property
  // has to be set before startup.
  g_object_set(impl.app, "register-session", TRUE, nullptr);
  g_signal_connect(impl.app, "startup", G_CALLBACK(&Impl::on_startup), &impl);
  g_signal_connect(impl.app, "command-line", G_CALLBACK(&Impl::on_command_line), &impl);
  g_signal_connect(impl.app, "query-end", G_CALLBACK(&Impl::on_query_end), &impl);
  // GLib calls the handler from the main loop and not in signal context, so on_signal may run
  // hooks and quit the application.
  g_unix_signal_add(SIGINT, &Impl::on_signal, &impl);
  g_unix_signal_add(SIGTERM, &Impl::on_signal, &impl);

  GError* error = nullptr;
  // In the first instance this call emits "startup" before it returns, so hooks, channels and
  // framework must be in place by now. In a later instance it succeeds without "startup", and
  // web_context stays null.
  if (!g_application_register(G_APPLICATION(impl.app), nullptr, &error)) {
    std::string reason = error ? error->message : "the single-instance facility failed";
    if (error) g_error_free(error);
    return reason;
  }
  return Unit{};
}

Status<std::string> GtkWebHost::create_window(const WindowDefinition& definition,
                                              NavigationRule navigation) {
  Impl& impl = *impl_;
  if (!impl.app || !impl.web_context) return std::string("the application is not built");
  // Has to be set before the load at the end: on_decide_policy ignores all navigation while there
  // is no rule, the start page included.
  impl.navigation = std::move(navigation);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (!definition.background_throttling) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      std::string_view name = webkit_feature_get_identifier(feature);
      // Features are matched by identifier, so a name that the installed WebKitGTK does not list
      // is simply passed over.
      for (auto throttling : kThrottlingFeatures) {
        if (name == throttling) webkit_settings_set_feature_enabled(settings, feature, FALSE);
      }
    }
    webkit_feature_list_unref(features);
  }

  GObject* object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl.web_context,
                                          "user-content-manager", impl.content, "settings",
                                          settings, "is-controlled-by-automation",
                                          impl.options.automation ? TRUE : FALSE, nullptr));
  // The view holds its own reference to the settings by now.
  g_object_unref(settings);
  if (!object) return std::string("the web view cannot be created");
  WebKitWebView* view = WEBKIT_WEB_VIEW(object);

  GdkRGBA background;
  if (gdk_rgba_parse(&background, std::string(definition.background).c_str())) {
    // Forces an opaque background: "rgba(0,0,0,0.5)" becomes solid black. A colour that cannot be
    // parsed leaves WebKit's default in place.
    background.alpha = 1.0;
    webkit_web_view_set_background_color(view, &background);
  }
  // Removes the view as a drop target altogether, for dragged text as well as for files.
  if (!definition.file_drop) gtk_drag_dest_unset(GTK_WIDGET(view));

  g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), &impl);
  g_signal_connect(view, "create", G_CALLBACK(&Impl::on_create), &impl);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Impl::on_load_changed), &impl);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&Impl::on_web_process_terminated),
                   &impl);
  g_signal_connect(view, "context-menu", G_CALLBACK(&Impl::on_context_menu), &impl);

  GtkWidget* window = gtk_application_window_new(impl.app);
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, std::string(definition.title).c_str());
  gtk_window_set_default_size(gtk_window, definition.width, definition.height);
  GdkGeometry hints{};
  hints.min_width = definition.min_width;
  hints.min_height = definition.min_height;
  // Only the two minimum fields are read, because GDK_HINT_MIN_SIZE is the only flag given.
  gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (definition.centred) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  g_signal_connect(window, "delete-event", G_CALLBACK(&Impl::on_delete), &impl);
  g_signal_connect(window, "destroy", G_CALLBACK(&Impl::on_window_destroy), &impl);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  impl.view = view;
  // The framework's close request looks for the label "main", so it finds this window only under
  // that label.
  impl.windows.add(std::string(definition.label), gtk_window);

  const AssetOrigin origin = impl.origin();
  const std::string start =
      origin.scheme + "://" + origin.host + "/" + std::string(definition.start_page);
  // Follows the signal connections so that the first navigation and its commit already pass
  // through on_decide_policy and on_load_changed.
  webkit_web_view_load_uri(view, start.c_str());
  gtk_widget_show_all(window);
  return Unit{};
}

int GtkWebHost::run() {
  Impl& impl = *impl_;
  if (!impl.app) return 1;
  // GApplication gets a fixed program name and none of the process's real arguments. The array is
  // writable because argv takes char*.
  char name[] = "velandro";
  char* argv[] = {name, nullptr};
  // Returns when the application quits or its last window has closed. In a later instance it
  // passes the launch to the first one and returns that one's answer.
  int status = g_application_run(G_APPLICATION(impl.app), 1, argv);
  // From here on post returns false, so threads still at work learn that the loop has ended.
  impl.main_thread.stop();
  return status;
}

}  // namespace velandro
