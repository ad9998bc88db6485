// The tray menu's handler against real windows of the manifest on a real X
// server: the palette toggles by visibility alone, "Open Vormix" shows the
// existing main window or makes a new one of 1040 x 640 titled "Vormix",
// also in place of a main window that the user's close only hid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/desktop/app/application.h"
#include "platform/desktop/window/window_manager.h"
#include "src/app_context/app_context.h"
#include "src/page_access/app_schemes.h"
#include "src/tray/tray.h"
#include "tests/support/temp_dir.h"
#include "tests/support/main_loop.h"

namespace {

using test_support::pump_until;

bool mapped(platform::Window* w) { return gtk_widget_get_mapped(GTK_WIDGET(w->gtk_window())); }

class TrayMenu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_dir_ = std::make_unique<test_support::TempDir>("vormix-tray-test");
    home_ = home_dir_->path();
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
  }
  static void TearDownTestSuite() {
    home_dir_.reset();  // what the web processes still write there goes with it
  }

  // Starts the manifest's windows, runs `scenario` inside the setup hook (the
  // same place the real tray is made), then ends the loop.
  void run_scenario(const std::function<void(platform::AppHandle)>& scenario) {
    static vormix::AppContext context = vormix::build_app_context();
    platform::Application app;
    vormix::register_app_schemes(app, context);
    app.set_setup_hook([&](platform::AppHandle handle) {
      scenario(handle);
      handle.exit(0);
      return platform::Status::success();
    });
    platform::ApplicationConfig config;
    config.identifier = context.config.identifier;
    config.package = {context.package.name, context.config.version};
    config.windows = context.config.windows;
    const auto result = app.run(config, {"test"});
    ASSERT_TRUE(result) << result.message();
  }

  static std::unique_ptr<test_support::TempDir> home_dir_;
  static std::filesystem::path home_;
};
std::unique_ptr<test_support::TempDir> TrayMenu::home_dir_;
std::filesystem::path TrayMenu::home_;

TEST(TrayMenuEntries, FourEntriesInOrder) {
  using Kind = platform::TrayMenuEntry::Kind;
  const auto entries = vormix::tray_menu_entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, Kind::kItem);
  EXPECT_EQ(entries[0].id, "open-cli");
  EXPECT_EQ(entries[0].text, "Toggle Command Palette");
  EXPECT_EQ(entries[1].kind, Kind::kSeparator);
  EXPECT_EQ(entries[2].kind, Kind::kItem);
  EXPECT_EQ(entries[2].id, "open-main");
  EXPECT_EQ(entries[2].text, "Open Vormix");
  EXPECT_EQ(entries[3].kind, Kind::kQuit);
  EXPECT_EQ(entries[3].text, "Quit");
  EXPECT_TRUE(entries[0].enabled && entries[2].enabled);
}

TEST_F(TrayMenu, OpenCliTogglesThePaletteByVisibilityAlone) {
  run_scenario([](platform::AppHandle app) {
    platform::Window* palette = app.windows().get("palette");
    platform::Window* main = app.windows().get("main");
    ASSERT_TRUE(palette && main);
    ASSERT_TRUE(pump_until([&] { return mapped(palette) && palette->is_focused(); }));

    vormix::handle_tray_menu_event(app, "open-cli");
    EXPECT_FALSE(palette->is_visible());
    EXPECT_TRUE(pump_until([&] { return !mapped(palette); }));

    vormix::handle_tray_menu_event(app, "open-cli");
    EXPECT_TRUE(palette->is_visible());
    EXPECT_TRUE(pump_until([&] { return palette->is_focused(); }));
    EXPECT_FALSE(main->is_visible()) << "the palette item leaves main alone";

    // Visible but without the focus: still hidden.
    main->show();
    main->set_focus();
    ASSERT_TRUE(pump_until([&] { return main->is_focused() && !palette->is_focused(); }));
    vormix::handle_tray_menu_event(app, "open-cli");
    EXPECT_FALSE(palette->is_visible());
    EXPECT_TRUE(main->is_visible());
  });
}

TEST_F(TrayMenu, OpenMainShowsTheExistingWindowOrMakesANewOne) {
  run_scenario([](platform::AppHandle app) {
    platform::Window* main = app.windows().get("main");
    ASSERT_TRUE(main);
    ASSERT_FALSE(main->is_visible());

    vormix::handle_tray_menu_event(app, "open-main");
    EXPECT_EQ(app.windows().get("main"), main) << "no second window main";
    EXPECT_TRUE(pump_until([&] { return mapped(main) && main->is_focused(); }));
    EXPECT_EQ(main->inner_size().width, 1280);
    EXPECT_EQ(main->inner_size().height, 720);

    main->close();
    ASSERT_TRUE(pump_until([&] { return app.windows().get("main") == nullptr; }));

    vormix::handle_tray_menu_event(app, "open-main");
    platform::Window* fresh = app.windows().get("main");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->title(), "Vormix");
    EXPECT_TRUE(pump_until([&] { return mapped(fresh) && fresh->is_focused(); }));
    EXPECT_EQ(fresh->inner_size().width, 1040);
    EXPECT_EQ(fresh->inner_size().height, 640);
    EXPECT_TRUE(pump_until([&] {
      const char* uri = webkit_web_view_get_uri(fresh->web_view());
      return uri && std::string(uri) == "vormix://localhost/index.html";
    }));

    // Chosen again: the same window is shown, nothing new is made.
    fresh->hide();
    vormix::handle_tray_menu_event(app, "open-main");
    EXPECT_EQ(app.windows().get("main"), fresh);
    EXPECT_TRUE(fresh->is_visible());
    EXPECT_EQ(app.windows().labels().size(), 2u);
  });
}

TEST_F(TrayMenu, TheUsersCloseHidesMainAndOpenVormixThenMakesAFreshOne) {
  run_scenario([](platform::AppHandle app) {
    platform::Window* main = app.windows().get("main");
    ASSERT_TRUE(main);
    main->show();
    ASSERT_TRUE(pump_until([&] { return mapped(main); }));
    const guint64 first_page = webkit_web_view_get_page_id(main->web_view());

    // The close a window manager asks for, as its title bar's button does.
    gtk_window_close(main->gtk_window());
    // (Gone, `main` must not be touched again.)
    ASSERT_TRUE(pump_until([&] { return app.windows().get("main") != main || !mapped(main); }));
    ASSERT_EQ(app.windows().get("main"), main) << "the window, and the page in it, live on hidden";
    EXPECT_EQ(webkit_web_view_get_page_id(main->web_view()), first_page);
    EXPECT_TRUE(main->closed_by_user());

    vormix::handle_tray_menu_event(app, "open-main");
    platform::Window* fresh = app.windows().get("main");
    ASSERT_TRUE(fresh);
    EXPECT_NE(webkit_web_view_get_page_id(fresh->web_view()), first_page) << "a new window with a new page";
    EXPECT_FALSE(fresh->closed_by_user());
    EXPECT_TRUE(pump_until([&] { return mapped(fresh) && fresh->is_focused(); }));
    EXPECT_EQ(fresh->inner_size().width, 1040);
    EXPECT_EQ(fresh->inner_size().height, 640);
    EXPECT_EQ(app.windows().labels().size(), 2u);

    // Closed and shown again by a page (a redirect): no longer closed, so
    // the tray only shows it.
    gtk_window_close(fresh->gtk_window());
    ASSERT_TRUE(pump_until([&] { return app.windows().get("main") != fresh || !mapped(fresh); }));
    ASSERT_EQ(app.windows().get("main"), fresh) << "the tray's main window lives on hidden too";
    fresh->show();
    EXPECT_FALSE(fresh->closed_by_user());
    fresh->hide();
    vormix::handle_tray_menu_event(app, "open-main");
    EXPECT_EQ(app.windows().get("main"), fresh);
    EXPECT_TRUE(pump_until([&] { return mapped(fresh); }));
  });
}

// The same fixture: the manifest's windows, run for real.
using ManifestWindows = TrayMenu;

TEST_F(ManifestWindows, KeepTheirSizeLimitsAlsoForResizesFromCode) {
  run_scenario([](platform::AppHandle app) {
    platform::Window* palette = app.windows().get("palette");
    platform::Window* main = app.windows().get("main");
    ASSERT_TRUE(palette && main);
    main->show();
    ASSERT_TRUE(pump_until([&] { return mapped(palette) && mapped(main); }));
    auto allocated = [](platform::Window* w) {
      return platform::Size{gtk_widget_get_allocated_width(GTK_WIDGET(w->web_view())),
                            gtk_widget_get_allocated_height(GTK_WIDGET(w->web_view()))};
    };
    EXPECT_FALSE(gtk_window_get_resizable(palette->gtk_window()));
    palette->set_inner_size({1000, 900});
    main->set_inner_size({300, 200});
    // main's resize was asked for after the palette's, so once main has
    // taken its size the palette has had its turn too.
    EXPECT_TRUE(pump_until([&] { return allocated(main).width != 1280 || allocated(main).height != 720; }))
        << "main never took a new size";
    test_support::pump_for(100);
    EXPECT_EQ(allocated(palette).width, 720);
    EXPECT_EQ(allocated(palette).height, 424);
    EXPECT_EQ(allocated(main).width, 800) << "main shrinks to 800 x 500 at most";
    EXPECT_EQ(allocated(main).height, 500);
    main->set_inner_size({1700, 1000});
    EXPECT_TRUE(pump_until([&] { return allocated(main).width == 1700; })) << "main has no upper bound";
  });
}

TEST_F(TrayMenu, UnknownIdsAndAMissingPaletteChangeNothing) {
  run_scenario([](platform::AppHandle app) {
    platform::Window* palette = app.windows().get("palette");
    ASSERT_TRUE(palette);
    for (const char* id : {"", "Open-Cli", "open-cli ", "quit", "open-main\n"}) {
      vormix::handle_tray_menu_event(app, id);
      EXPECT_TRUE(palette->is_visible()) << id;
      EXPECT_FALSE(app.windows().get("main")->is_visible()) << id;
    }
    palette->close();
    ASSERT_TRUE(pump_until([&] { return app.windows().get("palette") == nullptr; }));
    vormix::handle_tray_menu_event(app, "open-cli");
    EXPECT_EQ(app.windows().get("palette"), nullptr);
  });
}

}  // namespace
