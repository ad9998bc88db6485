/*
 * Builds GTK windows from descriptors and keeps a map from label to Window object. While the
 * manager lives, an entry leaves the map when its widget's destroy signal arrives, whether the
 * close came from code or from the window manager, and only then do the destroyed callbacks run.
 * The signal handlers find their entry by the label stored on the widget. Once close_all has run,
 * no further window can be made.
 */
#include "platform/desktop/window/window_manager.h"

#include "platform/desktop/image/pixbuf.h"

#include "platform/desktop/window/opaque_look.h"
#include "platform/desktop/window/whole_repaint.h"

namespace platform {
namespace {

// Each window carries its own copy of its label under this key, released by g_free along with the
// widget's data.
constexpr const char* kManagedLabelKey = "platform-managed-label";

void apply_size_limits(GtkWindow* window, WebKitWebView* view, const WindowDescriptor& d) {
  GdkGeometry geometry{};
  int hints = 0;
  // A limit on one axis gives the other a neutral value: min_width 300 alone sets a minimum of 300
  // by 1, and max_width alone leaves the height at G_MAXSHORT.
  if (d.min_width || d.min_height) {
    geometry.min_width = d.min_width.value_or(1);
    geometry.min_height = d.min_height.value_or(1);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (d.max_width || d.max_height) {
    geometry.max_width = d.max_width.value_or(G_MAXSHORT);
    geometry.max_height = d.max_height.value_or(G_MAXSHORT);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  // A window the user cannot resize takes its size from its content's
  // request, so the web view asks for exactly the declared inner size.
  if (!d.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), d.width, d.height);
}

// Must run before the window is realized, because its X window is created with the visual set
// here. Where the screen has no visual with alpha, the window keeps its default one.
void make_transparent(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
}

}  // namespace

WindowManager::WindowManager(WebViewHost& web_views) : web_views_(web_views) {}

WindowManager::~WindowManager() {
  // The windows go with their manager; none reports back to it any more.
  for (auto& [label, window] : windows_) {
    // Otherwise the destroy below would enter on_destroy, which erases from the map this loop is
    // walking.
    g_signal_handlers_disconnect_by_data(window->gtk_window(), this);
    gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
  }
  windows_.clear();
  if (default_icon_) g_object_unref(default_icon_);
}

void WindowManager::set_default_icon(const RgbaImage& icon) {
  // The manager holds one reference to the icon and drops it on replacement. Windows made earlier
  // keep the icon they have, since only create reads this field.
  if (default_icon_) g_object_unref(default_icon_);
  default_icon_ = pixbuf_from_rgba(icon);
}

Result<Window*> WindowManager::create(const WindowDescriptor& d) {
  // Both refusals come before any widget is made, so a failed call leaves nothing to undo.
  if (closed_) return Result<Window*>::failure("the application is ending");
  if (windows_.count(d.label))
    return Result<Window*>::failure("a window with label `" + d.label + "` already exists");
  auto* gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (d.transparent) make_transparent(gtk_window);
  WebKitWebView* view = web_views_.create_web_view(d.label, d.transparent);
  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  gtk_window_set_title(gtk_window, d.title.c_str());
  gtk_window_set_default_size(gtk_window, d.width, d.height);
  apply_size_limits(gtk_window, view, d);
  gtk_window_set_resizable(gtk_window, d.resizable);
  gtk_window_set_decorated(gtk_window, d.decorations);
  gtk_window_set_deletable(gtk_window, d.closable);
  gtk_window_set_skip_taskbar_hint(gtk_window, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, d.skip_taskbar);
  gtk_window_set_keep_above(gtk_window, d.always_on_top);
  gtk_window_set_keep_below(gtk_window, d.always_on_bottom);
  gtk_window_set_focus_on_map(gtk_window, d.focus);
  if (d.visible_on_all_workspaces) gtk_window_stick(gtk_window);
  if (d.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  // One coordinate alone is ignored.
  if (d.x && d.y) gtk_window_move(gtk_window, *d.x, *d.y);
  if (d.maximized) gtk_window_maximize(gtk_window);
  if (d.fullscreen) gtk_window_fullscreen(gtk_window);
  if (default_icon_) gtk_window_set_icon(gtk_window, default_icon_);
  // The shadow of a decorated window is the window manager's; an undecorated
  // X11 window gets none without a compositor, so `shadow` needs no call.

  g_object_set_data_full(G_OBJECT(gtk_window), kManagedLabelKey, g_strdup(d.label.c_str()), g_free);
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(&WindowManager::on_destroy), this);
  if (d.hide_on_close) g_signal_connect(gtk_window, "delete-event", G_CALLBACK(&WindowManager::on_delete_event), this);
  auto window = std::make_unique<Window>(gtk_window, view, d.label);
  window->set_size_limits(d);
  // Stays valid after the move, as the map takes over the pointer and not the object. It dangles
  // once the window is destroyed.
  Window* raw = window.get();
  windows_.emplace(d.label, std::move(window));

  // Has to precede the realize below, so that the visual is settled and the realize handler
  // connected when the X window is made.
  if (d.transparent && d.opaque_look) keep_opaque_look(*raw, *d.opaque_look);
  // The web view paints a part of itself wrongly; it is asked for all of it.
  repaint_whole(gtk_window);
  // Realized even when hidden, so the window exists on the X server at once.
  gtk_widget_realize(GTK_WIDGET(gtk_window));
  // Needs the GdkWindow, which exists only after the realize.
  if (!d.minimizable || !d.maximizable) {
    int functions = GDK_FUNC_ALL;
    if (!d.minimizable) functions |= GDK_FUNC_MINIMIZE;  // with FUNC_ALL, listed ones are removed
    if (!d.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(gtk_window)), static_cast<GdkWMFunction>(functions));
  }
  if (!d.url.empty()) webkit_web_view_load_uri(view, d.url.c_str());
  // A window created hidden gets no focus even if the descriptor asks for it, since set_focus
  // would show it.
  if (d.visible) {
    raw->show();
    if (d.focus) raw->set_focus();
  }
  return raw;
}

Window* WindowManager::get(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> WindowManager::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, _] : windows_) out.push_back(label);
  return out;
}

Window* WindowManager::find_by_web_view(WebKitWebView* view) const {
  for (const auto& [_, window] : windows_)
    if (window->web_view() == view) return window.get();
  return nullptr;
}

void WindowManager::close_all() {
  // Set first, so that a destroyed callback which calls create gets a failure and not a new
  // window.
  closed_ = true;
  // The loops walk a copy because each close erases its entry through on_destroy. Labels are
  // looked up again each time, as a callback may already have closed a later window.
  const std::vector<std::string> all = labels();
  // Hidden first, all of them: the user sees the program go at once.
  for (const auto& label : all) {
    if (Window* window = get(label)) window->hide();
  }
  for (const auto& label : all) {
    if (Window* window = get(label)) window->close();
  }
}

// Callbacks run in the order they were added and stay for the manager's life. The destructor does
// not trigger them.
void WindowManager::on_window_destroyed(std::function<void(const std::string&)> callback) {
  destroyed_callbacks_.push_back(std::move(callback));
}

// Connected only for hide_on_close windows. The entry stays in the map, so the label remains taken
// while the window is hidden.
gboolean WindowManager::on_delete_event(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* manager = static_cast<WindowManager*>(self);
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kManagedLabelKey));
  Window* window = label ? manager->get(label) : nullptr;
  // FALSE lets GTK go on to its default, which destroys the widget.
  if (!window || GTK_WIDGET(window->gtk_window()) != widget) return FALSE;
  window->hide();
  window->set_closed_by_user();
  return TRUE;  // kept: the default handler would destroy it
}

void WindowManager::on_destroy(GtkWidget* widget, gpointer self) {
  auto* manager = static_cast<WindowManager*>(self);
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kManagedLabelKey));
  if (!label) return;
  // Copied because the label belongs to the widget's data, while the callbacks need the name to
  // the end.
  const std::string name = label;
  auto it = manager->windows_.find(name);
  // A repeated destroy signal would find no entry, or a newer window under the same label, and
  // must leave that one alone.
  if (it == manager->windows_.end() || GTK_WIDGET(it->second->gtk_window()) != widget) return;
  // Erased before the callbacks run, so inside them get returns null for this label.
  manager->windows_.erase(it);
  for (const auto& callback : manager->destroyed_callbacks_) callback(name);
}

}  // namespace platform
