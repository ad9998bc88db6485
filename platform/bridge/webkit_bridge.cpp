#include "platform/bridge/webkit_bridge.h"

#include <algorithm>
#include <cctype>

#include "platform/bridge/message.h"

namespace platform::bridge {

struct WebKitBridge::View {
  WebKitBridge* bridge;
  std::uint64_t id;
  WebKitWebView* web_view;
  std::string label;
  WebKitUserContentManager* content;  // our own reference
  gulong message_handler = 0;
  gulong load_handler = 0;
};

namespace {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// A reply on its way back: freed by `finish`, which runs exactly once.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void finish(PendingReply* pending, const std::string& text) {
  // By length, not up to the first NUL: an attached text may hold U+0000.
  // The engine copies the bytes before this returns.
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(pending->context, bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
}

void reply_now(WebKitScriptMessageReply* reply, JSCValue* message, const Reply& answer) {
  finish(new PendingReply{webkit_script_message_reply_ref(reply),
                          JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))},
         encode_reply(answer));
}

void on_script_finished(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // A page that went away meanwhile misses the delivery, as it should.
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
}

}  // namespace

WebKitBridge::WebKitBridge(WebKitBridgeOptions options, Router& router, EventBus& events, MainQueue& main_queue)
    : options_(std::move(options)), router_(router), main_queue_(main_queue), events_(events) {
  router_.register_service("event", [this](const Call& call, const Scope& scope, const Responder& respond) {
    events_.handle(call, scope, respond);
  });
}

WebKitBridge::~WebKitBridge() {
  *alive_ = false;
  for (auto& [id, view] : views_) {
    g_object_weak_unref(G_OBJECT(view->web_view), &WebKitBridge::on_view_gone, view.get());
    g_signal_handler_disconnect(view->web_view, view->load_handler);
    g_signal_handler_disconnect(view->content, view->message_handler);
    g_object_unref(view->content);
  }
}

bool WebKitBridge::attach(WebKitWebView* web_view, const std::string& label) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
  if (!content) return false;
  for (const auto& [id, view] : views_) {
    if (view->content == content || view->web_view == web_view) {
      g_warning("bridge: a web view shares its user content manager; its calls are not served");
      return false;
    }
  }
  const std::string& world = options_.world_name;
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content, options_.names.handler.c_str(), world.c_str())) {
    return false;
  }
  const std::string pattern = options_.local_origin + "/*";
  const char* allow_list[] = {pattern.c_str(), nullptr};
  const std::string source = relay_script(options_.names, label);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      world.c_str(), allow_list, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);

  auto view = std::make_unique<View>(View{this, next_id_++, web_view, label,
                                          WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))});
  const std::string signal = "script-message-with-reply-received::" + options_.names.handler;
  view->message_handler =
      g_signal_connect(content, signal.c_str(), G_CALLBACK(&WebKitBridge::on_message), view.get());
  view->load_handler =
      g_signal_connect(web_view, "load-changed", G_CALLBACK(&WebKitBridge::on_load_changed), view.get());
  g_object_weak_ref(G_OBJECT(web_view), &WebKitBridge::on_view_gone, view.get());
  views_[view->id] = std::move(view);
  return true;
}

std::uint64_t WebKitBridge::id_of(WebKitWebView* web_view) const {
  for (const auto& [id, view] : views_) {
    if (view->web_view == web_view) return id;
  }
  return 0;
}

bool WebKitBridge::is_local_content(WebKitWebView* web_view) const {
  const char* uri = webkit_web_view_get_uri(web_view);
  return uri && !options_.local_origin.empty() && origin_of_uri(uri) == options_.local_origin;
}

gboolean WebKitBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) {
  auto* view = static_cast<View*>(data);
  view->bridge->handle_message(*view, value, reply);
  return TRUE;  // answered, now or later
}

void WebKitBridge::handle_message(View& view, JSCValue* value, WebKitScriptMessageReply* reply) {
  if (!jsc_value_is_string(value)) {
    reply_now(reply, value, Reply::reject("The call must be sent as JSON text"));
    return;
  }
  char* raw = jsc_value_to_string(value);
  Result<Call> parsed = parse_message(raw ? raw : "");
  g_free(raw);
  if (!parsed) {
    reply_now(reply, value, Reply::reject(parsed.message()));
    return;
  }
  Call& call = parsed.value();
  call.origin = {view.id, view.label, is_local_content(view.web_view)};

  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  MainQueue* queue = &main_queue_;
  Responder respond([pending, queue](Reply answer) {
    std::string text = encode_reply(answer);
    if (on_main_thread()) {
      finish(pending, text);
    } else {
      queue->async([pending, text = std::move(text)] { finish(pending, text); });
    }
  });
  router_.route(call, respond);
}

void WebKitBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document: the receivers of the one before it are gone with it.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* view = static_cast<View*>(data);
    view->bridge->events_.forget(view->id);
  }
}

void WebKitBridge::on_view_gone(gpointer data, GObject* web_view) {
  // Called while the view is being disposed: it still exists, and nothing
  // it emits from here on may reach the record that goes away now.
  // GLib may have dropped its handlers already (weak references are told
  // after the handlers are destroyed), so only one still there is taken off.
  auto* view = static_cast<View*>(data);
  if (g_signal_handler_is_connected(web_view, view->load_handler)) {
    g_signal_handler_disconnect(web_view, view->load_handler);
  }
  view->bridge->forget(view->id);
}

void WebKitBridge::forget(std::uint64_t view_id) {
  events_.forget(view_id);
  auto it = views_.find(view_id);
  if (it == views_.end()) return;
  g_signal_handler_disconnect(it->second->content, it->second->message_handler);
  g_object_unref(it->second->content);
  views_.erase(it);
}

void WebKitBridge::deliver(std::uint64_t view_id, const std::string& message) {
  if (on_main_thread()) {
    deliver_now(view_id, {message});
    return;
  }
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    first = pending_.empty();
    pending_.emplace_back(view_id, message);
  }
  if (!first) return;  // the task already queued takes this one too
  std::weak_ptr<bool> alive = alive_;
  main_queue_.async([this, alive] {
    if (auto still = alive.lock(); still && *still) deliver_pending();
  });
}

void WebKitBridge::deliver_pending() {
  std::vector<std::pair<std::uint64_t, std::string>> taken;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    taken.swap(pending_);
  }
  // Consecutive messages of one view go together; the order stays.
  for (size_t i = 0; i < taken.size();) {
    std::vector<std::string> messages;
    const std::uint64_t view = taken[i].first;
    for (; i < taken.size() && taken[i].first == view; ++i) messages.push_back(std::move(taken[i].second));
    deliver_now(view, messages);
  }
}

void WebKitBridge::deliver_now(std::uint64_t view_id, const std::vector<std::string>& messages) {
  auto it = views_.find(view_id);
  if (it == views_.end() || messages.empty()) return;
  WebKitWebView* web_view = it->second->web_view;
  // Only the app's own page gets the payload; the relay's function exists
  // only in such a page's top frame, so a page that replaced it meanwhile
  // finds nothing to call.
  if (!is_local_content(web_view)) return;
  // One text argument: the messages as a JSON list of texts.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "messages", g_variant_new_string(nlohmann::json(messages).dump().c_str()));
  const std::string body = "const deliver = window[" + nlohmann::json(options_.names.deliver_function).dump() +
                           "];\nif (typeof deliver === \"function\") for (const message of JSON.parse(messages)) "
                           "deliver(message);";
  webkit_web_view_call_async_javascript_function(web_view, body.c_str(), -1, g_variant_builder_end(&args),
                                                 options_.world_name.c_str(), nullptr, nullptr,
                                                 &on_script_finished, nullptr);
}

}  // namespace platform::bridge
