// Frame benchmarks, each beside a bare WebKitGTK window measured in the same run:
//   cold start to the page's first answered call (target: at most 1.25 x the bare window),
//   IPC round trip of desktop_platform, median and p99 over 10,000 calls (at most 1.5 x),
//   resident memory of the host and its web processes after load (at most 1.3 x).
// Without arguments it runs both kinds several times, each in a fresh process, and prints
// the ratios. "--child app|bare <spawn ns>" runs one measured process.
#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "main/desktop_app.hpp"

namespace velandro {
namespace {

constexpr int kRuns = 5;
// Enough groups of calls that the p99 is a percentile rather than the slowest group or two.
constexpr int kCalls = 10000;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// --- Resident memory of this process and every process below it (the web and network
// processes of WebKit).
std::map<int, int> parents() {
  std::map<int, int> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    out[pid] = ppid;
  }
  closedir(proc);
  return out;
}

long rss_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

long tree_rss_kb() {
  auto tree = parents();
  std::vector<int> pids = {getpid()};
  long total = 0;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    total += rss_kb(pids[i]);
    for (const auto& [pid, ppid] : tree)
      if (ppid == pids[i]) pids.push_back(pid);
  }
  return total;
}

// --- The measured page work: 10,000 sequential calls, timed in the page. The page's clock is
// coarse (about a millisecond), so calls are timed in groups of ten and each group's mean is
// one sample.
constexpr int kGroup = 10;

std::string round_trip_script(const std::string& handler, const std::string& body) {
  return "const times = [];\n"
         "for (let g = 0; g < " +
         std::to_string(kCalls / kGroup) +
         "; ++g) {\n"
         "  const t = performance.now();\n"
         "  for (let i = 0; i < " +
         std::to_string(kGroup) +
         "; ++i) {\n"
         "    const answer = await window.webkit.messageHandlers." +
         handler + ".postMessage(" + body +
         ");\n"
         "    JSON.parse(answer);\n"
         "  }\n"
         "  times.push((performance.now() - t) / " +
         std::to_string(kGroup) +
         ");\n"
         "}\n"
         "times.sort((a, b) => a - b);\n"
         "return JSON.stringify({median: times[times.length >> 1],"
         " p99: times[Math.floor(times.length * 0.99)]});";
}

struct Measurement {
  std::int64_t spawn_ns = 0;
  std::int64_t first_answer_ns = 0;
  nlohmann::json ipc;
  long rss = 0;
};

void run_round_trips(WebKitWebView* view, const std::string& script, Measurement& m,
                     std::function<void()> done) {
  struct Pending {
    Measurement* m;
    std::function<void()> done;
  };
  auto* pending = new Pending{&m, std::move(done)};
  webkit_web_view_call_async_javascript_function(
      view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          p->m->ipc = nlohmann::json::parse(text, nullptr, false);
          g_free(text);
          g_object_unref(value);
        } else {
          std::cerr << "round trips failed: " << (error ? error->message : "?") << "\n";
          if (error) g_error_free(error);
        }
        // Memory once the page has loaded and settled.
        g_timeout_add(
            1000,
            [](gpointer d) -> gboolean {
              auto* q = static_cast<Pending*>(d);
              q->m->rss = tree_rss_kb();
              q->done();
              delete q;
              return G_SOURCE_REMOVE;
            },
            p.release());
      },
      pending);
}

// Once the page has settled after its first answer (its start-up work would otherwise
// share the loop with the measured calls): the round trips, then the memory.
void finish(WebKitWebView* view, const std::string& script, Measurement& m,
            std::function<void()> done) {
  struct Later {
    WebKitWebView* view;
    std::string script;
    Measurement* m;
    std::function<void()> done;
  };
  g_timeout_add(
      1000,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Later> later(static_cast<Later*>(data));
        run_round_trips(later->view, later->script, *later->m, std::move(later->done));
        return G_SOURCE_REMOVE;
      },
      new Later{view, script, &m, std::move(done)});
}

void print(const Measurement& m) {
  std::cout << nlohmann::json{{"start_ms", (m.first_answer_ns - m.spawn_ns) / 1e6},
                              {"ipc", m.ipc},
                              {"rss_kb", m.rss}}
                   .dump()
            << std::endl;
}

// --- The bare window: a web view loading a minimal page from a custom scheme, answering one
// script-message handler.
int child_bare(Measurement& m) {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(
      context, "bare",
      [](WebKitURISchemeRequest* request, gpointer) {
        static const char page[] =
            "<!doctype html><html><body><div id=root></div><script>"
            "window.webkit.messageHandlers.bench.postMessage('{}').then((a) => "
            "{ document.getElementById('root').textContent = a; });"
            "</script></body></html>";
        GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
        webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
        g_object_unref(stream);
      },
      nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  struct State {
    Measurement* m;
    WebKitWebView* view = nullptr;
    bool first = true;
  } state{&m};
  g_signal_connect(content, "script-message-with-reply-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                     auto* s = static_cast<State*>(data);
                     JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value),
                                                             "{\"ok\":true,\"value\":\"windows\"}");
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     if (s->first) {
                       s->first = false;
                       s->m->first_answer_ns = now_ns();
                       finish(s->view, round_trip_script("bench", "'{}'"), *s->m,
                              [] { gtk_main_quit(); });
                     }
                     return TRUE;
                   }),
                   &state);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
  state.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state.view));
  webkit_web_view_load_uri(state.view, "bare://page/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// --- The app, as its entry point runs it, watched for the first answer it gives the page.
int child_app(Measurement& m) {
  bool first = true;
  DesktopAppOptions options;
  options.answered = [&](GtkWebHost& host) {
    if (!first) return;
    first = false;
    m.first_answer_ns = now_ns();
    auto* window = host.gtk_windows().gtk_window_for("main");
    auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
    const std::string body = "JSON.stringify({cmd: 'desktop_platform', args: {}})";
    finish(view, round_trip_script("velandro", body), m, [&host] {
      if (auto w = host.windows().find("main")) w->destroy();
    });
  };
  return run_desktop_app(options);
}

// --- The parent: fresh processes, alternating kinds, medians, ratios.
nlohmann::json run_child(const char* self, const std::string& kind, const std::string& data) {
  const std::string command = "XDG_DATA_HOME='" + data + "' '" + self + "' --child " + kind + " " +
                              std::to_string(now_ns()) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  auto line = out.substr(0, out.find('\n'));
  return nlohmann::json::parse(line, nullptr, false);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

int parent(const char* self) {
  const auto data =
      std::filesystem::temp_directory_path() / ("velandro-bench-" + std::to_string(getpid()));
  std::map<std::string, std::map<std::string, std::vector<double>>> figures;
  for (int run = 0; run < kRuns; ++run) {
    for (const std::string kind : {"bare", "app"}) {
      auto m = run_child(self, kind, data.string());
      if (m.is_discarded() || !m["ipc"].is_object()) {
        std::cerr << kind << " run " << run << " gave no figures\n";
        return 1;
      }
      figures[kind]["start"].push_back(m["start_ms"].get<double>());
      figures[kind]["median"].push_back(m["ipc"]["median"].get<double>());
      figures[kind]["p99"].push_back(m["ipc"]["p99"].get<double>());
      figures[kind]["rss"].push_back(m["rss_kb"].get<double>() / 1024.0);
    }
  }
  std::filesystem::remove_all(data);
  struct Row {
    const char* name;
    const char* key;
    const char* unit;
    double target;
  };
  const Row rows[] = {
      {"cold start to first answered call", "start", "ms", 1.25},
      {"IPC round trip, median", "median", "ms", 1.5},
      {"IPC round trip, p99", "p99", "ms", 1.5},
      {"resident memory after load", "rss", "MiB", 1.3},
  };
  bool all_met = true;
  std::printf("%-36s %12s %12s %8s %8s\n", "benchmark", "app", "bare window", "ratio", "target");
  for (const auto& row : rows) {
    double app = median(figures["app"][row.key]);
    double bare = median(figures["bare"][row.key]);
    double ratio = bare > 0 ? app / bare : 0;
    bool met = ratio <= row.target;
    all_met = all_met && met;
    std::printf("%-36s %9.3f %-2s %9.3f %-2s %7.2fx %6.2fx %s\n", row.name, app, row.unit, bare,
                row.unit, ratio, row.target, met ? "met" : "MISSED");
  }
  std::printf(
      "(medians of %d fresh processes each; %d calls per round-trip run, timed in groups of %d)\n",
      kRuns, kCalls, kGroup);
  return all_met ? 0 : 1;
}

}  // namespace
}  // namespace velandro

int main(int argc, char** argv) {
  using namespace velandro;
  if (argc == 4 && std::string_view(argv[1]) == "--child") {
    Measurement m;
    m.spawn_ns = std::atoll(argv[3]);
    int status = std::string_view(argv[2]) == "app" ? child_app(m) : child_bare(m);
    if (m.first_answer_ns) print(m);
    return status;
  }
  return parent(argv[0]);
}
