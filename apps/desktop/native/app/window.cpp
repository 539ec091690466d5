// The window: GTK 3 + WebKitGTK 4.1. Every GTK and WebKit call happens on the main thread; commands
// run on the task pool and post their replies back through the main context.
#include "window.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "assets.hpp"
#include "bridge_js.hpp"
#include "window_icon.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/json_reader.hpp"
#include "tarnvik_desktop/app_dir.hpp"
#include "tarnvik_desktop/dispatcher.hpp"
#include "tarnvik_desktop/shell_policy.hpp"
#include "tarnvik_desktop/task_pool.hpp"
#include "tarnvik_desktop/trust.hpp"
#include "tarnvik_desktop/update.hpp"
#include "tarnvik_desktop/watch.hpp"

namespace tarnvik_desktop {

namespace {

namespace json = tarnvik_core::json;

// The configuration the window is built from, made once on its own thread at start.
struct Context {
    std::string product = std::string(kProductName);
    std::string identifier = std::string(kAppIdentifier);
    std::string version = std::string(kVersion);
    std::string window_label = std::string(policy::kMainWindow);
    // The opening size and the smallest size the user can shrink the window to, applied in run().
    int width = 1280, height = 800, min_width = 900, min_height = 600;
    std::string start_uri;
    // Self-update build settings (TARNVIK_UPDATE_* at configure time). The token never reaches the
    // page: the native update check adds it as a header.
    std::string update_endpoint = TARNVIK_UPDATE_ENDPOINT;
    std::string update_public_key = TARNVIK_UPDATE_PUBKEY;
    std::string update_token = TARNVIK_UPDATE_TOKEN;
    // The installed program, resolved at start: an update renames a new file over it, after which
    // /proc/self/exe names the old, deleted one, so a restart runs this path.
    std::string program_path;
};

// Fills in what the field defaults cannot: the start address and the program path. The embedded
// index page is loaded once just to prove it is there and decodes, even with the development
// server, so a bad build stops at start instead of showing an empty window.
Context inner(const RunOptions& options) {
    Context c;
    c.start_uri = options.dev_server ? std::string(policy::kDevServerOrigin) + "/"
                                     : std::string(policy::kAppOrigin) + "/index.html";
    if (!assets::load("/index.html")) throw std::runtime_error("no page in the embedded assets");
    std::error_code ec;
    // canonical() follows the link to the real file now, while it still names the installed
    // program. On failure the result is empty, so the link itself is kept as the path to run.
    c.program_path = std::filesystem::canonical("/proc/self/exe", ec).string();
    if (ec) c.program_path = "/proc/self/exe";
    return c;
}

// Ends the process with status 101. _Exit runs no destructors or exit handlers and need not flush
// streams, so the line is flushed by hand first.
[[noreturn]] void fatal(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
Context build_context(const RunOptions& options) {
    // Lives on this function's stack and is shared with the thread by pointer, which holds only
    // because the join below comes before the function returns.
    struct Job {
        const RunOptions* options;
        std::unique_ptr<Context> result;
    } job{&options, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            // An exception must not leave a thread's start function, or the process would
            // terminate. It is dropped here and shows up after the join as a null result.
            try {
                j->result = std::make_unique<Context>(inner(*j->options));
            } catch (...) {
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    // pthread functions return their error code and do not set errno, so the text comes from rc.
    // No thread exists in this case, so it must not be joined.
    if (rc != 0) fatal(fmt::format("unable to create thread with 8MiB stack: {}", std::strerror(rc)));
    pthread_join(thread, nullptr);
    if (!job.result) fatal("the generated application context failed during its creation");
    return *job.result;
}

// ---- the running application ----

struct App;

// Events go to the page as a call of its listener function with the name and payload as
// arguments, from the main thread.
class WebViewSink final : public EventSink {
public:
    explicit WebViewSink(App& app) : app_(app) {}
    bool emit(std::string_view event, std::string_view payload_json) override;

private:
    // A plain reference is enough: the sink is itself a member of the App it points to.
    App& app_;
};

// Everything the callbacks share, handed to them as their data pointer. The member order matters:
// members are initialised from top to bottom, and the watcher takes the sink, the shell takes
// both, and the dispatcher takes the shell and the pool. The pointers and `updates` stay null
// until run() fills them in.
struct App {
    RunOptions options;
    Context context;
    std::vector<std::string> argv;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* web_context = nullptr;
    TaskPool pool;
    WebViewSink sink{*this};
    watch::RepoWatch repo_watch{sink};
    Shell shell{sink, repo_watch};
    Dispatcher dispatcher{shell, pool};
    std::unique_ptr<update::Operations> updates;
};

// A pending reply to the page, answered once on the main thread.
struct PendingReply {
    // This and the script context each hold a reference of their own, which keeps them alive after
    // the message handler has returned. deliver_reply drops both.
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    std::string answer;  // {"ok":..,"value"|"error":..}
};

// The answer object around a JSON text, built in the text's own buffer: a history page's reply is
// tens of MiB, which a copy would double.
std::string wrapped(std::string_view head, std::string json_text) {
    // For example, the head {"ok":true,"value": and the text null give {"ok":true,"value":null}.
    // The text is not checked or quoted, so it must already be complete JSON.
    json_text.insert(0, head);
    json_text += '}';
    return json_text;
}
std::string answer_ok(std::string value_json) { return wrapped("{\"ok\":true,\"value\":", std::move(value_json)); }
std::string answer_err(std::string error_json) { return wrapped("{\"ok\":false,\"error\":", std::move(error_json)); }

// Takes over the pending reply: answers the page with a string holding the JSON text, drops both
// references and frees the record. Each record may therefore pass through here only once. The
// signature is that of a main loop source, and G_SOURCE_REMOVE keeps it from running again.
gboolean deliver_reply(gpointer p) {
    std::unique_ptr<PendingReply> r(static_cast<PendingReply*>(p));
    JSCValue* v = jsc_value_new_string(r->js, r->answer.c_str());
    webkit_script_message_reply_return_value(r->reply, v);
    g_object_unref(v);
    webkit_script_message_reply_unref(r->reply);
    g_object_unref(r->js);
    return G_SOURCE_REMOVE;
}

// The null context is the default one, which gtk_main runs. From a pool thread the delivery is
// queued for the main thread; the caller must not touch the record afterwards, as it may already
// be freed.
void reply_later(PendingReply* r) { g_main_context_invoke(nullptr, deliver_reply, r); }

// For answers ready while still on the main thread. It takes its own references because
// deliver_reply releases a pair, so whatever the caller holds or borrows is left as it was.
void reply_now(WebKitScriptMessageReply* reply, JSCValue* message, std::string answer) {
    auto* r = new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                               std::move(answer)};
    deliver_reply(r);
}

bool WebViewSink::emit(std::string_view event, std::string_view payload_json) {
    struct Emit {
        App* app;
        std::string event, payload;
    };
    // The views may point at text that is gone by the time the main thread gets to it, so both are
    // copied into a record that the callback frees.
    auto* pending = new Emit{&app_, std::string(event), std::string(payload_json)};
    g_main_context_invoke(
        nullptr,
        [](gpointer p) -> gboolean {
            std::unique_ptr<Emit> e(static_cast<Emit*>(p));
            GVariantDict dict;
            g_variant_dict_init(&dict, nullptr);
            // The payload reaches the page as a string of JSON text, not as an object. Passing
            // both as arguments means neither has to be escaped into script source. The "s" format
            // requires valid UTF-8.
            g_variant_dict_insert(&dict, "event", "s", e->event.c_str());
            g_variant_dict_insert(&dict, "payload", "s", e->payload.c_str());
            // The test for the listener lets an event that arrives before the page has installed
            // it go by without a script error; that event is not kept for later.
            webkit_web_view_call_async_javascript_function(
                e->app->view, "if (window.__TARNVIK_EMIT__) window.__TARNVIK_EMIT__(event, payload);", -1,
                g_variant_dict_end(&dict), nullptr, nullptr, nullptr, nullptr, nullptr);
            return G_SOURCE_REMOVE;
        },
        pending);
    // Means the event was handed over, not that the page has received it.
    return true;
}

// ---- shell operations ----

struct DialogCall {
    bool multiple;
    // The dialog answers long after the message handler has returned, so this and the message are
    // references held by the call and dropped in on_dialog_response.
    WebKitScriptMessageReply* reply;
    JSCValue* message;
};

// Answers the page once the dialog closes. Cancelling is a success with the value null, not an
// error. With `multiple` the value is an array even for one file, such as ["/a"]; otherwise it is
// the single path "/a".
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
    std::string value = "null";
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        std::vector<std::string> paths;
        // The caller owns both the list and its strings: each name is copied and freed in the
        // loop, and the list cells go afterwards.
        for (GSList* f = files; f; f = f->next) {
            paths.emplace_back(static_cast<char*>(f->data));
            g_free(f->data);
        }
        g_slist_free(files);
        if (call->multiple) value = json::to_json(paths);
        else if (!paths.empty()) value = json::to_json(paths.front());
    }
    // reply_now uses references of its own, so the ones taken in open_dialog still have to be
    // dropped here, along with the dialog.
    reply_now(call->reply, call->message, answer_ok(value));
    webkit_script_message_reply_unref(call->reply);
    g_object_unref(call->message);
    g_object_unref(dialog);
}

// The native file dialog, open only (files or a folder).
void open_dialog(App& app, const json::Value& args, WebKitScriptMessageReply* reply, JSCValue* message) {
    // Arguments that are missing or of the wrong type fall back to the defaults instead of failing
    // the call: one file, no title, no starting folder.
    auto reader = json::ObjectReader::of(args);
    bool directory = false, multiple = false;
    std::optional<std::string> title, default_path;
    if (reader) {
        directory = reader->or_default<bool>("directory", false).value_or(false);
        multiple = reader->or_default<bool>("multiple", false).value_or(false);
        title = reader->optional<std::string>("title").value_or(std::nullopt);
        default_path = reader->optional<std::string>("defaultPath").value_or(std::nullopt);
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title ? title->c_str() : nullptr, GTK_WINDOW(app.window),
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
    if (default_path) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), default_path->c_str());
    auto* call = new DialogCall{multiple, webkit_script_message_reply_ref(reply), JSC_VALUE(g_object_ref(message))};
    g_signal_connect(chooser, "response", G_CALLBACK(on_dialog_response), call);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // Returns without waiting for the user, so the main loop keeps running and other calls are
    // still answered while the dialog is open.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Runs one operation of the window itself, as opposed to a command of the dispatcher. Each path
// must answer exactly once: through reply_now, through the dialog's response, or through a pending
// reply finished on the pool.
void shell_operation(App& app, std::string_view op, const json::Value& args, WebKitScriptMessageReply* reply,
                     JSCValue* message) {
    // Comes before every branch, so an operation added below is refused until the policy grants it
    // to this window.
    if (!policy::granted(app.context.window_label, op)) {
        reply_now(reply, message, answer_err(json::to_json(policy::refusal_text(op, app.context.window_label))));
        return;
    }
    if (op == "app:name") return reply_now(reply, message, answer_ok(json::to_json(app.context.product)));
    if (op == "app:version") return reply_now(reply, message, answer_ok(json::to_json(app.context.version)));
    if (op == "app:identifier") return reply_now(reply, message, answer_ok(json::to_json(app.context.identifier)));
    if (op == "app:shell_version")
        return reply_now(reply, message,
                         answer_ok(json::to_json(fmt::format("WebKitGTK {}.{}.{}", webkit_get_major_version(),
                                                             webkit_get_minor_version(), webkit_get_micro_version()))));
    if (op == "path:home") return reply_now(reply, message, answer_ok(json::to_json(std::string(g_get_home_dir()))));
    if (op == "dialog:open") return open_dialog(app, args, reply, message);
    if (op == "window:toggle_maximize") {
        if (gtk_window_is_maximized(GTK_WINDOW(app.window))) gtk_window_unmaximize(GTK_WINDOW(app.window));
        else gtk_window_maximize(GTK_WINDOW(app.window));
        return reply_now(reply, message, answer_ok("null"));
    }
    if (op == "process:restart") {
        // Replace this process with a fresh copy of itself; nothing of ours needs flushing.
        std::vector<char*> argv;
        // execv wants a null-terminated array of mutable pointers. The strings themselves stay in
        // app.argv, which must not change before the call.
        for (auto& a : app.argv) argv.push_back(a.data());
        argv.push_back(nullptr);
        // On success this never returns and the page gets no answer, since the process it was
        // talking to is replaced. Reaching the next line means it failed, and errno says why.
        execv(app.context.program_path.c_str(), argv.data());
        return reply_now(reply, message, answer_err(IpcError::from(std::error_code(errno, std::generic_category())).to_json()));
    }
    // Must stay ahead of the general updater branch, whose prefix also matches this name and would
    // send it to the pool.
    if (op == "updater:cancel") {
        // Only raises the running download's stop flag: answered at once, never behind it.
        auto r = app.updates->run(op);
        return reply_now(reply, message, r ? answer_ok(std::move(*r)) : answer_err(r.error().to_json()));
    }
    if (op.starts_with("updater:")) {
        // Network and disk: on the pool, answered once on the main thread.
        auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                         JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}};
        // The operation name is copied because the view points into a string of on_message that is
        // gone before the task ends. The App can be captured by reference, as run() never deletes
        // it.
        app.pool.spawn([&app, pending, op = std::string(op)] {
            auto r = app.updates->run(op);
            pending->answer = r ? answer_ok(std::move(*r)) : answer_err(r.error().to_json());
            reply_later(pending);
        });
        return;
    }
    // Reached by an operation that the policy grants but no branch above handles; the page sees
    // the same text as for a refused one.
    reply_now(reply, message, answer_err(json::to_json(policy::refusal_text(op, app.context.window_label))));
}

// ---- the command channel ----

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto& app = *static_cast<App*>(data);
    // Looked up again for each call, because the view may have moved to another address since the
    // last one.
    const char* uri = webkit_web_view_get_uri(app.view);
    if (!uri || !policy::in_app_origin(uri, app.options.dev_server)) {
        reply_now(reply, message, answer_err(json::to_json(std::string("calls are only accepted from the application's page"))));
        return TRUE;
    }
    if (!jsc_value_is_string(message)) {
        reply_now(reply, message, answer_err(json::to_json(std::string("malformed call"))));
        return TRUE;
    }
    char* raw = jsc_value_to_string(message);
    std::string text = raw;
    g_free(raw);
    // Each step passes the first error along, so kind.error() tells what went wrong. The text [1]
    // parses but is not an object and fails at the second step; {} passes that and fails at the
    // third for want of "kind".
    auto doc = json::parse(text);
    auto call = doc ? json::ObjectReader::of(*doc) : std::unexpected(doc.error());
    auto kind = call ? call->required<std::string>("kind") : std::unexpected(call.error());
    if (!kind) {
        reply_now(reply, message, answer_err(json::to_json("malformed call: " + kind.error())));
        return TRUE;
    }
    // Stands in for arguments that are absent or unreadable. It is static because `args` may point
    // at it; otherwise `args` points into `doc`, which lives until this handler returns.
    static const json::Value kEmpty = *json::parse("{}");
    const json::Value* args = call->find("args").value_or(nullptr);
    if (!args) args = &kEmpty;

    if (*kind == "shell") {
        auto op = call->required<std::string>("operation");
        if (!op) reply_now(reply, message, answer_err(json::to_json("malformed call: " + op.error())));
        else shell_operation(app, *op, *args, reply, message);
        return TRUE;
    }
    auto name = call->required<std::string>("name");
    if (*kind != "invoke" || !name) {
        reply_now(reply, message, answer_err(json::to_json(std::string("malformed call"))));
        return TRUE;
    }
    // The arguments travel on as their JSON text; the command's task reads them.
    std::string args_text = args->is_string() ? args->text() : std::string("{}");
    // Shell operations get "args" as a parsed value, but a command expects a string that itself
    // holds JSON, such as "{\"id\":1}". Anything other than a string has become {} above.
    auto pending = new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}};
    // The callback may run on a pool thread, so it only stores the text and posts the delivery.
    bool started = app.dispatcher.dispatch(*name, std::move(args_text), [pending](bool ok, std::string json_text) {
        pending->answer = ok ? answer_ok(std::move(json_text)) : answer_err(std::move(json_text));
        reply_later(pending);
    });
    // The name is unknown, so the record is answered here. This relies on dispatch() not calling
    // the callback when it returns false; otherwise the record would be delivered and freed twice.
    if (!started) {
        pending->answer = answer_err(json::to_json(not_found_text(*name)));
        deliver_reply(pending);
    }
    return TRUE;
}

// ---- assets ----

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<std::string> body;
    std::string path;
    // The development server is ruled out here whatever the options say, since its pages do not
    // arrive through this scheme.
    if (uri && policy::in_app_origin(uri, false)) {
        path = policy::asset_path(webkit_uri_scheme_request_get_path(request));
        body = assets::load(path);
    }
    // Moving the string out leaves the optional engaged but with an unspecified string, so `body`
    // can still be tested below to tell found from missing, but its contents must not be read.
    std::string bytes = body ? std::move(*body) : std::string("Not Found");
    // Copies the bytes, so WebKit can go on reading the stream after this function's strings are
    // gone.
    GBytes* gbytes = g_bytes_new(bytes.data(), bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
    // For "text/html; charset=utf-8" the cut below gives "text/html". With no semicolon find()
    // returns npos and substr() keeps the whole text.
    const std::string type = body ? std::string(policy::content_type(path)) : "text/plain; charset=utf-8";
    // WebKit takes the bare MIME type here; parameters stay in the header below.
    webkit_uri_scheme_response_set_content_type(response, type.substr(0, type.find(';')).c_str());
    if (body) {
        webkit_uri_scheme_response_set_status(response, 200, "OK");
    } else {
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Headers set on the response replace the type given above: without this one a style sheet has no
    // type and, under nosniff, is dropped.
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(policy::kContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(policy::kAppOrigin).c_str());
    // The response takes ownership of the headers, so they are not released with the other objects
    // below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
}

// ---- navigation ----

void open_externally(const char* uri) {
    // Started without a shell, so the address arrives as one argument whatever characters it
    // holds. The call does not wait for the opener, and a failed start goes unreported.
    const char* argv[] = {"xdg-open", uri, nullptr};
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

// Keeps the view on the app's own pages. In-app addresses and about:blank load; other navigation
// and every request for a new window is ignored, even for an in-app address, after the link has
// perhaps gone to the system opener. TRUE means the decision is made here.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto& app = *static_cast<App*>(data);
    // FALSE leaves responses to WebKit's default handling. It must come before the cast below,
    // since a response decision is not a navigation decision.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
        (policy::in_app_origin(uri, app.options.dev_server) || std::strcmp(uri, "about:blank") == 0)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Leaving the app's origin, or a new window: the system opener gets web links the user followed.
    if (uri && policy::opens_externally(uri) && webkit_navigation_action_is_user_gesture(action)) open_externally(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Answering null refuses the new window; on_decide_policy has already dealt with its address.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A driver asking for a view gets the existing window instead of a second one.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<App*>(data)->view;
}

// Runs when a WebDriver session begins. The session must know the application's name and version
// and have its view handler connected before the driver asks for a view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& app = *static_cast<App*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app.context.product.c_str());
    webkit_application_info_set_version(info, 0, 1, 121);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), &app);
}

// The icon travels inside the program, so the window has it whether or not the desktop entry and
// the themed icons are installed; installed, the desktop finds the same icon by the application id.
void set_window_icon(GtkWindow* window) {
    gtk_window_set_default_icon_name(std::string(kAppIdentifier).c_str());
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    // Without a PNG loader the window simply keeps the themed icon named above.
    if (!loader) return;
    if (gdk_pixbuf_loader_write(loader, window::kIconPng, sizeof(window::kIconPng), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        // The pixbuf belongs to the loader and is complete only after a successful close. The
        // window takes its own reference, so the loader can be dropped afterwards.
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

WebKitWebContext* make_web_context(const RunOptions& options) {
    WebKitWebsiteDataManager* data = nullptr;
    // Stored site data (local storage) belongs with the application's data; caches go where the
    // desktop expects caches, so clearing them never touches what the page stored.
    auto data_dir = app_data_dir();
    auto cache_dir = app_cache_dir();
    if (data_dir && cache_dir) {
        data = webkit_website_data_manager_new("base-data-directory", (*data_dir / "webview" / "data").c_str(),
                                               "base-cache-directory", (*cache_dir / "webview").c_str(), nullptr);
    } else {
        // With either directory unknown, nothing is written to disk: local storage works but is
        // gone when the process ends.
        data = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // The scheme must be registered before the first load, or the start address could not be
    // resolved. Marking it secure gives the page the features that browsers keep for secure
    // origins, and marking it CORS-enabled lets requests for it take part in cross-origin checks.
    webkit_web_context_register_uri_scheme(ctx, std::string(policy::kScheme).c_str(), serve_asset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(policy::kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(policy::kScheme).c_str());
    if (options.automation) webkit_web_context_set_automation_allowed(ctx, TRUE);
    return ctx;
}

}  // namespace

// Builds everything in dependency order, then hands control to GTK until the window is destroyed.
// The configuration comes first, so a build without its page fails before a display is needed.
int run(const RunOptions& options, int& argc, char**& argv) {
    Context context = build_context(options);

    if (!gtk_init_check(&argc, &argv)) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // With DISPLAY set to :0 the line ends in "cannot open display :0"; the Wayland name is
        // used only when DISPLAY is unset.
        fatal(fmt::format("error while running Tarnvik: cannot open display{}{}",
                          display || wayland ? " " : " (neither DISPLAY nor WAYLAND_DISPLAY is set)",
                          display ? display : (wayland ? wayland : "")));
    }

    // Managed state and the start hook: the trust store is loaded before any command can run.
    auto* app = new App{};  // lives until the process ends; watcher threads may outlast the loop
    app->options = options;
    // Has to come before the updater settings below, which read their values from app->context;
    // the local one is empty after the move.
    app->context = std::move(context);
    app->shell.hosting = options.hosting;
    app->shell.ai = options.ai;
    // Kept for process:restart. gtk_init_check has already taken out the options it handled, so
    // these are the ones left over.
    for (int i = 0; i < argc; ++i) app->argv.emplace_back(argv[i]);
    // Self-update is configured at build time; without an endpoint a check finds nothing.
    app->updates = std::make_unique<update::Operations>(
        update::Settings{.endpoint = app->context.update_endpoint, .public_key = app->context.update_public_key,
                         .token = app->context.update_token, .current_version = app->context.version},
        update::http_agent(), app->context.program_path, app->sink);
    if (auto dir = app_data_dir()) trust::init(*dir);

    app->web_context = make_web_context(options);
    g_signal_connect(app->web_context, "automation-started", G_CALLBACK(on_automation_started), app);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Runs before the page's own scripts, so the bridge is there when they start, and only in the
    // top frame, so embedded frames do not get it.
    WebKitUserScript* script = webkit_user_script_new(window::kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // The part after :: must equal the name registered on the next line. Connecting first means no
    // message can arrive without a handler.
    g_signal_connect(content, "script-message-with-reply-received::tarnvik", G_CALLBACK(on_message), app);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "tarnvik", nullptr);

    // The context, the content manager and the automation flag can only be set while the view is
    // constructed, so all three must be ready by now.
    app->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->web_context, "user-content-manager",
                                             content, "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                             nullptr));
    // The view holds its own reference to the manager from here on.
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(app->view);
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(app->view, "decide-policy", G_CALLBACK(on_decide_policy), app);
    g_signal_connect(app->view, "create", G_CALLBACK(on_create), app);

    app->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(app->window), app->context.product.c_str());
    set_window_icon(GTK_WINDOW(app->window));
    gtk_window_set_default_size(GTK_WINDOW(app->window), app->context.width, app->context.height);
    GdkGeometry hints{};
    hints.min_width = app->context.min_width;
    hints.min_height = app->context.min_height;
    // Only the fields named by the flag count, so the zeroed rest of the structure sets no limit.
    gtk_window_set_geometry_hints(GTK_WINDOW(app->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    // The window takes ownership of the view here, so app->view is valid only as long as the
    // window exists.
    gtk_container_add(GTK_CONTAINER(app->window), GTK_WIDGET(app->view));
    // Closing the window destroys it, which makes gtk_main return and so ends run().
    g_signal_connect(app->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(app->window);

    // Comes last, once the message, policy and scheme handlers are in place, so the first page
    // already finds them all.
    webkit_web_view_load_uri(app->view, app->context.start_uri.c_str());
    gtk_main();
    return 0;
}

}  // namespace tarnvik_desktop
