/*
 * Begins the teardown, then looks from a main-loop timer whether the engine's child processes are
 * gone, so the loop stays free to carry out the closing being waited for. The wait's state is one
 * heap object that the timer source owns and deletes once it is removed.
 */
#include "platform/desktop/app/orderly_quit.h"

#include <glib.h>

#include <cstdio>
#include <memory>

#include "platform/desktop/app/engine_processes.h"
#include "platform/desktop/webview/web_view_host.h"
#include "platform/desktop/window/window_manager.h"

namespace platform {

namespace {

constexpr guint kPollMilliseconds = 20;

struct Waiting {
  std::chrono::steady_clock::time_point deadline;
  std::function<void()> done;
};

gboolean check_engine_ended(gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  // The deadline counts only while processes remain: an engine that ended late still quits without
  // the message.
  if (!engine_child_processes().empty()) {
    if (std::chrono::steady_clock::now() < waiting->deadline) return G_SOURCE_CONTINUE;
    // Said, so that a quit which could not wait them out is told from one
    // that did not wait at all.
    std::fputs("quit: the web engine's processes did not end in time; ending without them\n", stderr);
  }
  waiting->done();
  return G_SOURCE_REMOVE;
}

}  // namespace

void quit_in_order(WindowManager& windows, WebViewHost& web_views, std::chrono::milliseconds limit,
                   std::function<void()> done) {
  windows.close_all();
  web_views.release_engine();
  auto* waiting = new Waiting{std::chrono::steady_clock::now() + limit, std::move(done)};
  g_timeout_add_full(G_PRIORITY_DEFAULT, kPollMilliseconds, &check_engine_ended, waiting,
                     [](gpointer data) { delete static_cast<Waiting*>(data); });
}

}  // namespace platform
