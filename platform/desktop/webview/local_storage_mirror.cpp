/*
 * Mirrors one local-storage entry between web pages and a file. attach gives each view's content
 * manager a message handler and a script; the script reconciles the page's storage with the kept
 * value at document start and posts later changes, which reach keep through on_message. keep
 * writes the file, then updates kept_ and reinstalls the script in every attached view, because
 * the kept value is written into the script's source. Attached records are owned by attached_ and
 * end either with their content manager or with the mirror.
 */
#include "platform/desktop/webview/local_storage_mirror.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "platform/core/file_replacement.h"
#include "platform/core/small_file.h"
#include "platform/desktop/webview/web_view_host.h"

namespace platform {

namespace {

// Above anything a page's storage can hold (WebKit allows an origin 5 MiB of
// UTF-16; written as JSON with every character escaped, some 30 MiB).
constexpr std::size_t kMaxKeptFileBytes = 64u << 20;

// The file holds {"value": "<text>"} or {"value": null}.
std::optional<std::optional<std::string>> read_kept(const std::filesystem::path& file) {
  const std::optional<std::string> content = read_small_file(file, kMaxKeptFileBytes);
  if (!content) return std::nullopt;
  // Exceptions are off: malformed text gives a discarded value, which is not an object and so
  // fails the next check.
  const nlohmann::json parsed = nlohmann::json::parse(*content, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("value")) return std::nullopt;  // unreadable: as if none
  const nlohmann::json& value = parsed["value"];
  // The outer optional is set and the inner one empty: a removal was kept, which differs from
  // having no record at all.
  if (value.is_null()) return std::optional<std::string>();
  if (value.is_string()) return std::optional<std::string>(value.get<std::string>());
  return std::nullopt;
}

// Turns text into a JavaScript literal by JSON quoting, so a"b becomes "a\"b" and cannot end the
// string early. Everything outside ASCII is escaped, and invalid UTF-8 is replaced instead of
// throwing.
std::string js_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

LocalStorageMirror::LocalStorageMirror(LocalStorageMirrorOptions options)
    : options_(std::move(options)), kept_(read_kept(options_.file)) {}

LocalStorageMirror::~LocalStorageMirror() {
  for (Attached* attached : attached_) {
    if (attached->content) {
      // Both callbacks carry this record as their data, so they are detached before it is deleted.
      g_object_weak_unref(G_OBJECT(attached->content), &LocalStorageMirror::on_content_gone, attached);
      g_signal_handlers_disconnect_by_data(attached->content, attached);
    }
    g_weak_ref_clear(&attached->view);
    delete attached;
  }
}

void LocalStorageMirror::attach(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (!content) return;
  // The pages' own world: the script wraps the Storage methods the pages call.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, options_.handler_name.c_str(),
                                                                             nullptr)) {
    // Registration fails when the name is already taken, for example by an earlier view sharing
    // this content manager. Nothing has been allocated yet, so there is nothing to undo.
    return;
  }
  auto* attached = new Attached{this, {}, content, nullptr};
  // GLib keeps the address of the weak reference, which is why the records live on the heap and
  // attached_ holds pointers: growing the vector must not move them.
  g_weak_ref_init(&attached->view, view);
  attached_.push_back(attached);
  g_object_weak_ref(G_OBJECT(content), &LocalStorageMirror::on_content_gone, attached);
  // The detail after "::" limits the signal to messages sent under this handler name.
  const std::string signal = "script-message-with-reply-received::" + options_.handler_name;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(&LocalStorageMirror::on_message), attached);
  install_script(*attached);
}

void LocalStorageMirror::on_content_gone(gpointer data, GObject*) {
  auto* attached = static_cast<Attached*>(data);
  LocalStorageMirror* mirror = attached->mirror;
  // The content manager is already being disposed of here, so only the record is dropped and no
  // call is made on the manager.
  mirror->attached_.erase(std::remove(mirror->attached_.begin(), mirror->attached_.end(), attached),
                          mirror->attached_.end());
  if (attached->script) webkit_user_script_unref(attached->script);
  g_weak_ref_clear(&attached->view);
  delete attached;
}

gboolean LocalStorageMirror::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer data) {
  auto* attached = static_cast<Attached*>(data);
  // Gives a strong reference, or null once the view is gone; a message without a view is answered
  // but not kept.
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&attached->view));
  // Only the origin's own pages speak for its entry.
  const bool own = view && WebViewHost::origin_of(view) == attached->mirror->options_.origin;
  if (view) g_object_unref(view);
  if (own && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    attached->mirror->keep(std::string(text));
    g_free(text);
  } else if (own && jsc_value_is_null(value)) {
    attached->mirror->keep(std::nullopt);
  }
  // Every message gets a reply, even one that was ignored, so the promise in the page settles.
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void LocalStorageMirror::keep(std::optional<std::string> value) {
  // Spares a durable write when nothing changed. With kept_ unset, a removal still passes and is
  // recorded as {"value": null}.
  if (kept_ && *kept_ == value) return;
  const nlohmann::json record = {{"value", value ? nlohmann::json(*value) : nlohmann::json(nullptr)}};
  if (const Status written = replace_file(options_.file, record.dump()); !written) {
    // The engine still has the entry; only the extra copy is missing.
    g_warning("the kept copy of the local-storage entry \"%s\" could not be written: %s", options_.key.c_str(),
              written.message().c_str());
    return;
  }
  // Set only after the file was written: after a failure the old value stays, so the same value
  // reported again is tried again.
  kept_ = std::move(value);
  for (Attached* attached : attached_) install_script(*attached);
}

void LocalStorageMirror::install_script(Attached& attached) {
  // The old script has to go first, or a page would run both and be set to a stale value before
  // the new one.
  if (attached.script) {
    webkit_user_content_manager_remove_script(attached.content, attached.script);
    webkit_user_script_unref(attached.script);
  }
  const std::string pattern = options_.origin + "/*";
  const char* allow_list[] = {pattern.c_str(), nullptr};
  const std::string source = script_source();
  attached.script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(attached.content, attached.script);
}

std::string LocalStorageMirror::script_source() const {
  // The three states of kept_ become three JavaScript values: undefined for no record, null for a
  // removal, a string literal for a text.
  const std::string kept = !kept_ ? "undefined" : *kept_ ? js_string(**kept_) : "null";
  // The original Storage methods are saved first, so putting the kept value back is not reported
  // as a page's write. The wrappers call the original before telling the host: a setItem that
  // throws, as on a full quota, reports nothing, and reading the entry back yields the string
  // actually stored. The test against storage leaves out sessionStorage, which shares the same
  // prototype.
  return "(() => {\n"
         "  let storage;\n"
         "  try { storage = window.localStorage; } catch (error) { return; }\n"
         "  if (!storage) return;\n"
         "  const key = " + js_string(options_.key) + ";\n"
         "  const kept = " + kept + ";\n"
         "  const proto = Storage.prototype;\n"
         "  const { setItem, removeItem, clear } = proto;\n"
         "  const tell = (value) => {\n"
         "    try {\n"
         "      window.webkit.messageHandlers[" + js_string(options_.handler_name) + "].postMessage(value).catch(() => {});\n"
         "    } catch (error) { /* the host stopped listening */ }\n"
         "  };\n"
         "  const now = storage.getItem(key);\n"
         "  if (kept === undefined) { if (now !== null) tell(now); }\n"
         "  else if (now !== kept) {\n"
         "    if (kept === null) removeItem.call(storage, key); else setItem.call(storage, key, kept);\n"
         "  }\n"
         "  proto.setItem = function (name, value) {\n"
         "    setItem.call(this, name, value);\n"
         "    if (this === storage && String(name) === key) tell(storage.getItem(key));\n"
         "  };\n"
         "  proto.removeItem = function (name) {\n"
         "    removeItem.call(this, name);\n"
         "    if (this === storage && String(name) === key) tell(null);\n"
         "  };\n"
         "  proto.clear = function () {\n"
         "    clear.call(this);\n"
         "    if (this === storage) tell(null);\n"
         "  };\n"
         "})();\n";
}

}  // namespace platform
