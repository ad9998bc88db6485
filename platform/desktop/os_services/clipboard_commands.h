// The clipboard for a page: "write_text" {text} puts the text on the
// desktop's clipboard. Main thread.
#pragma once

#include <string>

#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"

namespace platform {

// Texts larger than this are refused instead of copied.
inline constexpr std::size_t kMaxClipboardBytes = 16 * 1024 * 1024;

// Owns the clipboard with `text` and offers it to a clipboard manager, so
// it stays available after this program ends when one runs.
void write_clipboard_text(const std::string& text);

void handle_clipboard(const bridge::Call& call, const bridge::Scope& scope, const bridge::Responder& respond);

}  // namespace platform
