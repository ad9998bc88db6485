#include "platform/desktop/webview/layer_painting.h"

#include <glib.h>

namespace platform {

namespace {

// WebKit's switch between painting layers through GL (its default) and on
// the CPU, read by each web process at its start.
constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}  // namespace

// Painting through GL keeps a GL resource cache in each web process: with a
// software GL driver some 60 MB of ordinary memory for two small windows' pages, and GL's painting set-up runs before the first frame. Pages of
// text and flat panels paint quickly on the CPU.
void paint_layers_on_cpu() { g_setenv(kCpuPaintingVariable, "1", FALSE); }

}  // namespace platform
