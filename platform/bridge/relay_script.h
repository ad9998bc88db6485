// The relay between a page and the bridge. The bridge's message handler
// lives in a script world of its own, which the page's scripts cannot reach;
// the relay runs in that world, is injected only into the top frame of pages
// of the local origin, and passes calls and answers to and from the page as
// DOM events on `window` (events are shared between worlds, script objects
// are not). So a frame of another origin, a child frame, or a page that
// replaced ours never gets hold of the handler.
//
// Page side, all payloads are strings:
//   request  event, detail "<id>\n<call JSON>"        page -> relay
//   reply    event, detail "<id>\n<answer JSON>"      relay -> page
//   delivery event, detail "<delivery JSON>"          relay -> page (event bus)
//   label request event, no detail                     page -> relay, answered at
//   label event, detail "<window label>"               once (dispatch is synchronous)
#pragma once

#include <string>

namespace platform::bridge {

struct RelayNames {
  std::string handler;         // message handler, inside the bridge's world
  std::string request_event;
  std::string reply_event;
  std::string delivery_event;
  std::string deliver_function;  // global of the bridge's world that the host calls
  std::string label_request_event;
  std::string label_event;
};

// The relay's source text for a web view of the window `label`.
std::string relay_script(const RelayNames& names, const std::string& label);

}  // namespace platform::bridge
