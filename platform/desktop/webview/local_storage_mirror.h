// One local-storage entry of one origin's pages, kept durable outside the
// web engine as well.
//
// The engine writes local storage out on its own schedule (a transaction
// committed on a timer or when its processes end), so a program killed
// right after a page stored something can lose it. Here a script in the
// pages' own world reports every write of the entry (setItem, removeItem,
// clear) to the host, which writes it to a file of its own at once,
// durably, readable by the owner only. When a page of the origin loads and
// its storage disagrees with the file (the engine lost the last write), the
// script puts the kept value back before the page's own scripts run. A page
// that has the entry while no file exists yet (an older start) hands it over.
//
// Writes through `localStorage.setItem`/`removeItem`/`clear` are seen;
// property assignment (`localStorage[key] = ...`) is not.
//
// Main thread only. The value is never printed.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct LocalStorageMirrorOptions {
  std::string origin;          // "scheme://host[:port]" of the pages whose entry is kept
  std::string key;             // the local-storage key
  std::filesystem::path file;  // where the host keeps its copy
  std::string handler_name;    // the script message channel's name
};

class LocalStorageMirror {
 public:
  explicit LocalStorageMirror(LocalStorageMirrorOptions options);
  ~LocalStorageMirror();
  LocalStorageMirror(const LocalStorageMirror&) = delete;
  LocalStorageMirror& operator=(const LocalStorageMirror&) = delete;

  // Call for every new web view before it loads a page.
  void attach(WebKitWebView* view);


 private:
  struct Attached {
    LocalStorageMirror* mirror;
    GWeakRef view;
    WebKitUserContentManager* content;  // weak: the view holds it
    WebKitUserScript* script = nullptr;
  };

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data);
  static void on_content_gone(gpointer data, GObject* content);
  void keep(std::optional<std::string> value);
  void install_script(Attached& attached);
  std::string script_source() const;

  LocalStorageMirrorOptions options_;
  // The kept value: a text, or none once the pages removed it; unset while
  // nothing is kept yet.
  std::optional<std::optional<std::string>> kept_;
  std::vector<Attached*> attached_;
};

}  // namespace platform
