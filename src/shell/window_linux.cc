// The window shell on Linux: GTK 3 with WebKitGTK (the 4.1 API).
//
// The page lives at kOrigin, served by a custom URI scheme registered with the web view's
// context, so no port is opened. WebKit calls the scheme handler on the GTK main thread;
// the handler gathers the request there, hands it to a worker thread (the service blocks),
// and the worker passes the finished reply back to the main thread with g_idle_add,
// because a scheme request may only be finished on the main thread.
#include "shell/window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "shell/web_language.h"
#include "shell/window_module.h"
#include "shell/window_router.h"

namespace nuvra {
namespace {

constexpr char kScheme[] = "nuvra";
constexpr char kOrigin[] = "nuvra://app";
constexpr char kStartPage[] = "nuvra://app/";
// Handler threads. Enough that a handler which blocks for a long time (emptying the Trash
// has no time limit) never keeps the status poll waiting; more requests than this queue.
constexpr size_t kMaxWorkers = 32;

// Runs submitted work on up to kMaxWorkers threads, started as needed and kept for reuse.
// It is never destroyed: handlers may still run when the window has closed and the
// process is on its way out, so the threads are detached and the pool outlives them.
class WorkerPool {
 public:
  void submit(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(work));
    if (idle_ == 0 && threads_ < kMaxWorkers) {
      ++threads_;
      std::thread([this] { loop(); }).detach();
    } else {
      cv_.notify_one();
    }
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  size_t threads_ = 0;
  size_t idle_ = 0;
};

// Everything the callbacks share. One per process, created by RunWindow and never freed
// (worker threads may still refer to the options after RunWindow returns).
struct Shell {
  WindowOptions opt;
  WorkerPool pool;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool probeStarted = false;
};

Shell* gShell = nullptr;

// A reply on its way back to the main thread.
struct Pending {
  WebKitURISchemeRequest* request;  // one reference held
  WindowReply reply;
};

std::string bareMimeType(const std::string& contentType) {
  std::string t = contentType.substr(0, contentType.find(';'));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

gboolean finishOnMain(gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  const WindowReply& r = p->reply;
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  const char* phrase = soup_status_get_phrase(static_cast<guint>(r.status));
  // Without a phrase the page would see statusText "Unknown Error".
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), phrase ? phrase : "Status");
  // Headers must go through the header block: a content type set on its own never
  // reaches the page's fetch as a header. The MIME type is also set on its own so that
  // WebKit knows how to render the page and its style sheets.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, bareMimeType(value).c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(p->request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(p->request);
  return G_SOURCE_REMOVE;
}

void collectHeader(const char* name, const char* value, gpointer data) {
  static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(name, value);
}

// Reads at most max bytes of the request body; WebKit gives NULL when there is none.
std::string readBody(WebKitURISchemeRequest* request, size_t max) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  if (!in) return body;
  char buf[16384];
  while (body.size() < max) {
    gssize n = g_input_stream_read(in, buf, std::min(sizeof buf, max - body.size()), nullptr, nullptr);
    if (n <= 0) break;
    body.append(buf, static_cast<size_t>(n));
  }
  g_input_stream_close(in, nullptr, nullptr);
  g_object_unref(in);
  return body;
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  Shell* shell = gShell;
  WindowRequest req;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.method = method ? method : "GET";
  const char* path = webkit_uri_scheme_request_get_path(request);
  req.path = PercentDecode(path && *path ? path : "/");
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) {
    std::string_view u = uri;
    u = u.substr(0, u.find('#'));
    if (size_t q = u.find('?'); q != std::string_view::npos) req.query = u.substr(q + 1);
  }
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(h, collectHeader, &req.headers);
  }
  req.body = readBody(request, shell->opt.maxBody);

  auto* pending = new Pending{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), {}};
  shell->pool.submit([shell, pending, req = std::move(req)] {
    RouteRequest(shell->opt.assets, shell->opt.fallback, req, pending->reply);
    g_idle_add(finishOnMain, pending);
  });
}

bool isOwnPage(const char* uri) {
  std::string_view u = uri ? uri : "";
  std::string_view origin = kOrigin;
  if (u.substr(0, origin.size()) != origin) return false;
  return u.size() == origin.size() || u[origin.size()] == '/' || u[origin.size()] == '?' || u[origin.size()] == '#';
}

// The page may navigate within its own origin only (the fragment, reloads); anything
// else, and every request for a new window, is refused.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* target = webkit_navigation_action_get_request(action);
    if (!isOwnPage(webkit_uri_request_get_uri(target))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // WebKit's default
}

// A crashed page would leave an empty window; start it again.
void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  webkit_web_view_load_uri(view, kStartPage);
}

gboolean onQuitSignal(gpointer) {
  if (gShell && gShell->window) gtk_widget_destroy(gShell->window);
  return G_SOURCE_CONTINUE;
}

void onWindowDestroy(GtkWidget*, gpointer) {
  gShell->window = nullptr;
  gShell->view = nullptr;
  gtk_main_quit();
}

// --- the test probe -------------------------------------------------------------------

// Fixed script: proves that the page runs, that local storage persists between starts,
// that a GET and a PUT with a body reach the service and come back with their headers,
// and which language numbers are written in.
// The PUT names no folder that exists, so the service refuses it and changes nothing; its
// reply tells whether the body arrived ("bad body" when it did not).
constexpr char kProbeScript[] = R"JS(
const key = 'nuvra.window-probe';
const runs = Number(localStorage.getItem(key) || '0');
localStorage.setItem(key, String(runs + 1));
const st = await fetch('/api/status');
const status = await st.json();
const put = await fetch('/api/config', {
  method: 'PUT', headers: {'Content-Type': 'application/json'},
  body: JSON.stringify({scanRoots: ['/nonexistent/nuvra-window-probe']})});
const putReply = await put.json();
history.replaceState(history.state, '', '#cleanup');
const clipboard = await navigator.clipboard.writeText('NUVRA window probe').then(() => true, e => String(e));
await new Promise(r => setTimeout(r, 700));
return JSON.stringify({
  title: document.title, location: location.href, secure: isSecureContext,
  mounted: (document.querySelector('#app')?.childElementCount ?? 0) > 0,
  runs, statusCode: st.status, statusText: st.statusText,
  xNuvra: st.headers.get('X-Nuvra'), contentType: st.headers.get('Content-Type'),
  version: status.version, putStatus: put.status, putError: putReply.error, clipboard,
  dark: matchMedia('(prefers-color-scheme: dark)').matches,
  language: navigator.language, number: (1234.5).toLocaleString()});
)JS";

void writeFileAtomically(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
  }
}

struct ProbeResult {
  std::string json;
};

void onProbeSnapshot(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<ProbeResult> result(static_cast<ProbeResult*>(data));
  const std::string& dir = gShell->opt.probeDir;
  GError* err = nullptr;
  if (cairo_surface_t* shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &err)) {
    cairo_surface_write_to_png(shot, (dir + "/window.png").c_str());
    cairo_surface_destroy(shot);
  } else {
    g_clear_error(&err);
  }
  writeFileAtomically(dir + "/probe.json", result->json + "\n");
}

void onProbeScript(GObject* source, GAsyncResult* res, gpointer) {
  GError* err = nullptr;
  auto* result = new ProbeResult;
  if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &err)) {
    char* text = jsc_value_to_string(v);
    result->json = text ? text : "";
    g_free(text);
    g_object_unref(v);
  } else {
    gchar* quoted = g_strescape(err ? err->message : "unknown", nullptr);
    result->json = std::string("{\"error\":\"") + quoted + "\"}";
    g_free(quoted);
    g_clear_error(&err);
  }
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(source), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, onProbeSnapshot, result);
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || gShell->opt.probeDir.empty() || gShell->probeStarted) return;
  gShell->probeStarted = true;
  webkit_web_view_call_async_javascript_function(view, kProbeScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                 onProbeScript, nullptr);
}

// --- building the window --------------------------------------------------------------

WebKitWebContext* newContext(const WindowOptions& opt) {
  std::string cache = opt.cacheDir.empty() ? opt.dataDir + "/Cache" : opt.cacheDir;
  g_mkdir_with_parents(opt.dataDir.c_str(), 0700);
  g_mkdir_with_parents(cache.c_str(), 0700);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", opt.dataDir.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The scheme counts as secure, so the page is a secure context (clipboard, storage).
  // It is not opened to cross-origin fetches (the page's own are same-origin), and must
  // not be registered as "local": every fetch would then fail.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_web_context_register_uri_scheme(context, kScheme, onSchemeRequest, nullptr, nullptr);
  // Left to itself WebKit takes the language from the C library's locale, which stays
  // "C" (and so en-US) unless the locale named in the environment is installed; a
  // browser takes it from the environment. Numbers and dates on the page follow it.
  const std::string language = WebLanguageFromEnvironment();
  const gchar* languages[] = {language.c_str(), nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  return context;
}

// Turns off the named features of this WebKit; names it does not know are left alone.
void disableFeatures(WebKitSettings* settings, std::initializer_list<std::string_view> ids) {
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* f = webkit_feature_list_get(all, i);
    const char* id = webkit_feature_get_identifier(f);
    for (std::string_view want : ids) {
      if (id && want == id) webkit_settings_set_feature_enabled(settings, f, FALSE);
    }
  }
  webkit_feature_list_unref(all);
}

void applyBackground(GtkWidget* window, const Rgba& c) {
  char css[128];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", c.r, c.g, c.b, c.a / 255.0);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

Status StartWindowSystem(const std::string& appId) {
  // The window class (matched by the installed desktop entry) is taken from the program
  // name when GTK starts.
  if (!appId.empty()) g_set_prgname(appId.c_str());
  // gtk_init would end the process when there is no display; this reports it instead.
  // GTK sees no command line: the program's flags are not GTK's.
  int argc = 0;
  char** argv = nullptr;
  GError* err = nullptr;
  if (gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &err)) {
    // Both halves of the window class read appId; GTK's start set the second to a
    // capitalised copy.
    if (!appId.empty()) gdk_set_program_class(appId.c_str());
    return Status::Ok();
  }
  std::string why = err && err->message ? err->message : "";
  g_clear_error(&err);
  if (why.empty() || why == "Cannot open display: ") {
    const char* display = g_getenv("DISPLAY");
    why = std::string("cannot open display") + (display && *display ? std::string(" ") + display : "");
  }
  return Status::Error(why);
}

Status RunWindow(const WindowOptions& options) {
  if (gShell) return Status::Error("the window is already open");
  gShell = new Shell{options, {}, nullptr, nullptr, false};
  Shell& shell = *gShell;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", options.darkAppearance, nullptr);

  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(shell.window);
  gtk_window_set_title(win, options.title.c_str());
  gtk_window_set_default_size(win, options.width, options.height);
  GdkGeometry hints{};
  hints.min_width = options.minWidth;
  hints.min_height = options.minHeight;
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (!options.appId.empty()) gtk_window_set_icon_name(win, options.appId.c_str());
  applyBackground(shell.window, options.background);

  WebKitWebContext* context = newContext(options);
  shell.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // One local page: no page cache to go back to, and none of the media, speech, 3D or
  // database machinery the page never uses (each keeps memory or a helper alive).
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // A page of flat panels needs no GPU compositing; without it neither process loads a GL
  // driver (with a software one, over 100 MB between them).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_media_capabilities(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
  disableFeatures(settings, {"SpeechSynthesisAPIEnabled", "SpeechRecognitionEnabled"});
  GdkRGBA bg{options.background.r / 255.0, options.background.g / 255.0, options.background.b / 255.0,
             options.background.a / 255.0};
  webkit_web_view_set_background_color(shell.view, &bg);

  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(onWindowDestroy), nullptr);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, onQuitSignal, nullptr);

  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  webkit_web_view_load_uri(shell.view, kStartPage);
  gtk_widget_show_all(shell.window);
  gtk_widget_grab_focus(GTK_WIDGET(shell.view));

  gtk_main();
  g_object_unref(context);
  return Status::Ok();
}

}  // namespace nuvra

// The module's one entry point (shell/window_module.h), the only symbol it exports.
extern "C" __attribute__((visibility("default"))) const nuvra::WindowShell* nuvra_window_shell() {
  static const nuvra::WindowShell kShell{NUVRA_VERSION, nuvra::StartWindowSystem, nuvra::RunWindow};
  return &kShell;
}
