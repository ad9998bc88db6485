/*
 * Generates the JavaScript that links page events to the native message handler. Names and label
 * are spliced in through `literal`, so quotes or backslashes in them stay inside their string
 * literals.
 */
#include "platform/bridge/relay_script.h"

#include <nlohmann/json.hpp>

namespace platform::bridge {

namespace {

// A JS string literal (JSON strings are valid JS).
std::string literal(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace

std::string relay_script(const RelayNames& names, const std::string& label) {
  std::string s;
  s += "(() => {\n";
  s += "  const handlers = window.webkit && window.webkit.messageHandlers;\n";
  s += "  const handler = handlers && handlers[" + literal(names.handler) + "];\n";
  // Leaves before any listener is added, so without the handler even label requests go unanswered.
  s += "  if (!handler) return;\n";
  s += "  const REQUEST = " + literal(names.request_event) + ";\n";
  s += "  const REPLY = " + literal(names.reply_event) + ";\n";
  s += "  const DELIVERY = " + literal(names.delivery_event) + ";\n";
  // The detail "7\n{}" has its cut at 1: the id is "7" and "{}" is posted. A missing newline gives
  // -1 and an empty id gives 0, and both are dropped without a reply. The catch turns a
  // synchronous throw into a rejected promise, so either kind of failure is answered under the
  // call's id.
  s += R"js(  const answer = (id, text) =>
    window.dispatchEvent(new CustomEvent(REPLY, { detail: id + "\n" + text }));
  window.addEventListener(REQUEST, (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const cut = detail.indexOf("\n");
    if (cut <= 0) return;
    const id = detail.slice(0, cut);
    let sent;
    try {
      sent = handler.postMessage(detail.slice(cut + 1));
    } catch (error) {
      sent = Promise.reject(error);
    }
    Promise.resolve(sent).then(
      (text) => answer(id, String(text)),
      (error) => answer(id, JSON.stringify({ ok: false, value: String((error && error.message) || error) })));
  });
)js";
  s += "  const LABEL = " + literal(label) + ";\n";
  s += "  window.addEventListener(" + literal(names.label_request_event) + ", () =>\n";
  s += "    window.dispatchEvent(new CustomEvent(" + literal(names.label_event) + ", { detail: LABEL })));\n";
  s += "  window[" + literal(names.deliver_function) + "] = (text) =>\n";
  s += "    window.dispatchEvent(new CustomEvent(DELIVERY, { detail: String(text) }));\n";
  s += "})();\n";
  return s;
}

}  // namespace platform::bridge
