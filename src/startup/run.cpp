#include "src/startup/run.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "platform/desktop/app/application.h"
#include "platform/core/private_files.h"
#include "platform/core/runtime/stack_thread.h"
#include "platform/desktop/single_instance/single_instance_guard.h"
#include "src/app_context/app_context.h"
#include "src/app_context/permissions.h"
#include "src/startup/early_hand_over.h"
#include "src/startup/kept_sign_in.h"
#include "src/startup/storage_check.h"
#include "src/startup/tiler_plugin.h"
#include "src/page_access/app_schemes.h"
#include "src/page_access/bridges.h"
#include "src/page_access/ipc_bridge.h"

namespace vormix {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "gen-app-context";  // 15 bytes: Linux's limit

#ifdef VORMIX_TEST_BUILD
constexpr bool kAutomation = true;
#else
constexpr bool kAutomation = false;
#endif

[[noreturn]] void fail(const std::string& message, int status) {
  std::cout << std::flush;
  std::cerr << message << std::endl;
  std::exit(status);
}

// The single-instance guard as the last plugin: a second launch hands over
// here and ends before any window exists.
platform::Plugin single_instance_plugin(const AppContext& context, std::shared_ptr<platform::SingleInstanceGuard>& guard) {
  return {"single-instance", [&context, &guard](platform::AppHandle app, bool& stop_now) {
            guard = std::make_shared<platform::SingleInstanceGuard>(context.config.identifier);
            auto outcome = guard->start(app.args(), app.runtime(),
                                        [app](const std::vector<std::string>& args, const std::string& cwd) {
                                          on_second_instance(app, args, cwd);
                                        });
            if (outcome == platform::SingleInstanceGuard::Outcome::kNoAnswer) {
              // Starting anyway would run two full instances over the same files.
              return platform::Status::failure(no_answer_message(guard->socket_path()));
            }
            stop_now = outcome == platform::SingleInstanceGuard::Outcome::kHandedOver;
            return platform::Status::success();  // failing to listen only means running unguarded
          }};
}

// A second launch hands its arguments over before anything else: no
// context, no display, no buses. The launcher tried this already; the host
// tries again for a start without it (a relaunch) and for a first instance
// that came up meanwhile. When nobody takes the launch, start-up goes on and
// the plugin above decides; of launches at once, its guard lets one listen.
void hand_over_to_a_running_instance(int argc, char** argv) {
  std::string identifier;
  try {
    identifier = app_identifier();
  } catch (const std::exception&) {
    return;  // the context's own build reports a broken manifest
  }
  hand_over_or_go_on(identifier, argc, argv);
}

}  // namespace

void build_app_context_on_its_thread(AppContext& context, const std::function<AppContext()>& builder) {
  std::string build_error;
  bool built = false;
  const platform::Status ran = platform::run_on_thread_with_stack(
      kContextThreadName, kContextStackBytes,
      [&] {
        try {
          context = builder();
          built = true;
        } catch (const std::exception& e) {
          build_error = e.what();
        } catch (...) {
          build_error = "unknown error";
        }
      });
  if (!ran) fail("failed to spawn the thread with an 8 MiB stack that creates the application context: " + ran.message(), 1);
  if (!built) fail("the generated application context failed during its creation: " + build_error, 101);
}

void run(int argc, char** argv) {
  // Before the first file: the hand-over's lock already is one.
  platform::keep_new_files_private();
  hand_over_to_a_running_instance(argc, argv);
  std::cout << kOpeningBanner << std::endl;

  platform::Application app;
  // Filled in on the context thread below; everything registered here reads
  // it only once the application runs. Never destroyed: worker threads may
  // still read it while the process exits.
  static AppContext& context = *new AppContext;
  static std::shared_ptr<platform::SingleInstanceGuard> guard;
  app.set_setup_hook(&setup_app);
  app.set_page_load_hook(&inject_os_global);
  // The page bridge before any plugin: each service is put behind it. Never
  // destroyed: worker threads may still answer calls while the process exits.
  static auto& bridge = *new platform::bridge::PageBridge(page_permissions());
  app.add_plugin(ipc_bridge_plugin(bridge));  // the pages' calls, the host commands among them
  register_bridges(app, context, bridge);
  // Not a page service: the tiler reaches the windows of other programs.
  app.add_plugin(tiler_plugin());
  app.add_plugin(single_instance_plugin(context, guard));
  // After the hand-over: a second launch leaves the folders to the first.
  app.add_plugin(storage_check_plugin());
  app.add_plugin(kept_sign_in_plugin());

  build_app_context_on_its_thread(context, &build_app_context);
  // The pages' origin and the asset protocol, served from the context.
  register_app_schemes(app, context);

  platform::ApplicationConfig config;
  config.identifier = context.config.identifier;
  config.package = {context.package.name, context.config.version};
  config.windows = context.config.windows;
  config.default_window_icon = context.default_window_icon;
  config.automation = kAutomation;

  const platform::Result<int> status = app.run(config, std::vector<std::string>(argv, argv + argc));
  guard.reset();
  if (!status) fail(status.message(), 1);
  std::cout << std::flush;
  std::exit(status.value());
}

}  // namespace vormix
