// The compiled-in application context: the manifest as the program reads
// it, the build settings filled into it, the default window icon decoded at
// build time, the asset scope's variables, and the single-instance line.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "build_config.h"
#include "platform/desktop/image/png.h"
#include "src/app_context/app_context.h"
#include "src/page_access/app_schemes.h"
#include "src/startup/run.h"
#include "tests/support/temp_dir.h"

namespace {

using vormix::AppConfig;

// Checks the application context from its text to its finished form. One parsed copy of the
// compiled-in manifest serves the tests of identity, windows, security policy and updater, while
// other tests parse text of their own or build the whole context. Further tests cover the asset
// scope, which resolves folder variables and admits requests by window and origin, and the text of
// the single-instance line. The last group builds the context on its dedicated thread; its failure
// cases end the process, so they run as death tests in a child.
const AppConfig& manifest() {
  // Parsed on first use and kept until the process ends, so the references that window() and the
  // tests take from it stay valid. If parsing throws, the static stays uninitialised and the next
  // caller tries again.
  static const AppConfig config = vormix::parse_manifest(vormix::compiled_manifest());
  return config;
}

const platform::WindowDescriptor& window(const std::string& label) {
  for (const auto& w : manifest().windows)
    if (w.label == label) return w;
  // An unknown label throws, which fails the calling test at once; there is no descriptor a
  // reference could stand for.
  throw std::out_of_range(label);
}

// Joins a directive's sources with single spaces in their stored order, so that one string
// comparison checks content and order together. An absent directive gives a marker text, which
// keeps it distinct from one that has no sources.
std::string sources(const std::string& directive, const AppConfig& config = manifest()) {
  const auto* d = config.csp.find(directive);
  if (!d) return "<missing>";
  std::string out;
  for (const auto& s : d->sources) out += (out.empty() ? "" : " ") + s;
  return out;
}

TEST(Manifest, Identity) {
  EXPECT_EQ(manifest().product_name, "Vormix");
  EXPECT_EQ(manifest().version, "0.3.3");
  EXPECT_EQ(manifest().identifier, "com.vormix.app");
  EXPECT_EQ(manifest().app_content_origin, "vormix://localhost");
  // The origin is available without a parsed manifest too, and both must agree: window addresses
  // and the asset check depend on it.
  EXPECT_EQ(vormix::app_content_origin(), "vormix://localhost");
}

TEST(Manifest, WindowsInOrderWithEveryProperty) {
  ASSERT_EQ(manifest().windows.size(), 2u);
  EXPECT_EQ(manifest().windows[0].label, "palette");
  EXPECT_EQ(manifest().windows[1].label, "main");

  const auto& p = window("palette");
  EXPECT_EQ(p.url, "vormix://localhost/palette.html");
  EXPECT_EQ(p.title, "Vormix - Palette");
  EXPECT_EQ(std::make_pair(p.width, p.height), std::make_pair(720, 424));
  // Minimum and maximum both equal the size above, which pins the palette at 720 by 424.
  EXPECT_EQ(p.min_width, 720);
  EXPECT_EQ(p.min_height, 424);
  EXPECT_EQ(p.max_width, 720);
  EXPECT_EQ(p.max_height, 424);
  EXPECT_FALSE(p.resizable);
  EXPECT_TRUE(p.visible);
  EXPECT_TRUE(p.focus);
  EXPECT_FALSE(p.decorations);
  EXPECT_TRUE(p.transparent);
  EXPECT_TRUE(p.shadow);
  EXPECT_TRUE(p.skip_taskbar);
  EXPECT_FALSE(p.center);
  EXPECT_FALSE(p.x.has_value());

  const auto& m = window("main");
  EXPECT_EQ(m.url, "vormix://localhost/index.html");
  EXPECT_EQ(m.title, "Vormix");
  EXPECT_EQ(std::make_pair(m.width, m.height), std::make_pair(1280, 720));
  EXPECT_EQ(m.min_width, 800);
  EXPECT_EQ(m.min_height, 500);
  // The main window has lower bounds only; an absent maximum is an empty optional, not zero.
  EXPECT_FALSE(m.max_width.has_value());
  EXPECT_FALSE(m.max_height.has_value());
  EXPECT_TRUE(m.resizable);
  EXPECT_FALSE(m.visible);
  EXPECT_TRUE(m.focus);
  EXPECT_TRUE(m.decorations);
  EXPECT_FALSE(m.transparent);
  EXPECT_FALSE(m.skip_taskbar);

  // Flags on which the two windows agree: none of the first group may be set, and all of the
  // second must be.
  for (const auto* w : {&p, &m}) {
    EXPECT_FALSE(w->fullscreen || w->maximized || w->always_on_top || w->always_on_bottom ||
                 w->visible_on_all_workspaces) << w->label;
    EXPECT_TRUE(w->maximizable && w->minimizable && w->closable) << w->label;
  }
}

TEST(Manifest, SecurityPolicyWithTheBuildSettingsOrigins) {
  // Together with the three lookups below, the count shows that no further directive slipped in.
  EXPECT_EQ(manifest().csp.directives().size(), 3u);
  EXPECT_EQ(sources("default-src"),
            "asset: blob: data: filesystem: ws: wss: http: https: vormix: 'unsafe-eval' 'unsafe-inline' 'self'");
  EXPECT_EQ(sources("connect-src"), "* data: blob: 'unsafe-inline' ipc: http://ipc.localhost");
  // The last two sources come from the build settings, so the expectation is put together from the
  // same macros and holds for whichever origins the build was given.
  EXPECT_EQ(sources("img-src"), std::string("'self' asset: http://asset.localhost blob: data: ") +
                                    VORMIX_ACCOUNT_ORIGIN + " " + VORMIX_CDN_ORIGIN);
  EXPECT_EQ(manifest().csp.find("script-src"), nullptr) << "the asset server adds it per page";
}

// What the manifest says that the program itself does not act on: kept in
// the compiled-in text as the product's description of itself.
TEST(Manifest, TextKeepsTheSettingsNoPartOfTheProgramReads) {
  // Reads the raw text, since these keys have no counterpart to check in the parsed configuration.
  // at() throws on a missing key, so a removed setting fails the test as surely as a changed one.
  const auto m = nlohmann::json::parse(vormix::compiled_manifest());
  EXPECT_EQ(m.at("macOSPrivateApi"), true);
  EXPECT_EQ(m.at("withGlobalBridges"), false);
  EXPECT_EQ(m.at("security").at("freezePrototype"), false);
  EXPECT_EQ(m.at("security").at("assetProtocol").at("enable"), false);
  EXPECT_EQ(m.at("bundle").at("icon"), (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                                  "icons/128x128@2x.png", "icons/icon.icns",
                                                                  "icons/icon.ico"}));
  EXPECT_EQ(m.at("package").at("description"), "Vormix");
  EXPECT_EQ(m.at("package").at("authors"), std::vector<std::string>{VORMIX_MAKER});
}

TEST(Manifest, ScopeUpdaterShellAndBundle) {
  // Only the text of the patterns is compared here; the variables are still unresolved at this
  // stage.
  EXPECT_EQ(manifest().asset_scope.allow, (std::vector<std::string>{"$CACHE/**/**/**", "$RESOURCE/**/**"}));
  EXPECT_TRUE(manifest().asset_scope.deny.empty());
  EXPECT_EQ(manifest().updater.endpoints,
            (std::vector<std::string>{
                std::string(VORMIX_UPDATE_ORIGIN) + "/update/daltomere/vormix/{{target}}-{{arch}}/{{current_version}}",
                std::string(VORMIX_ACCOUNT_ORIGIN) +
                    "/releases?kind=desktop&target={{target}}&version={{current_version}}"}));
  EXPECT_EQ(manifest().updater.pubkey, VORMIX_UPDATE_PUBKEY);
  EXPECT_EQ(manifest().shell_open_pattern, ".*");
}

// Each origin setting fills its own slots: the content-delivery origin only
// the images' sources, the update distribution origin only the first update
// endpoint. The build's defaults are all equal, so the manifest's template
// is filled here with three different ones.
TEST(Manifest, EachOriginSettingFillsItsOwnSlot) {
  // Reads the template from the source tree, where the placeholders are still in place; the
  // compiled-in text already has them filled.
  std::ifstream in(std::filesystem::path(VORMIX_SOURCE_DIR) / "manifest.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"@VORMIX_ACCOUNT_ORIGIN@", "https://account.example"},
      {"@VORMIX_CDN_ORIGIN@", "https://images.example"},
      {"@VORMIX_UPDATE_ORIGIN@", "https://updates.example"},
      {"@VORMIX_UPDATE_PUBKEY@", ""},
      {"@VORMIX_MAKER@", "Maker"},
  };
  // Replaces each occurrence of a name, as the account origin is needed both in the image sources
  // and in the second endpoint. The search resumes behind the inserted value, so a value that
  // contained its own placeholder could not loop forever.
  for (const auto& [name, value] : settings)
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  // Searches for the common prefix, so a placeholder added to the manifest but not to the list
  // above stops the test here instead of surfacing as an odd address below.
  ASSERT_EQ(text.find("@VORMIX_"), std::string::npos) << "a setting of the manifest is not filled here";

  const AppConfig config = vormix::parse_manifest(text);
  EXPECT_EQ(sources("img-src", config), "'self' asset: http://asset.localhost blob: data: https://account.example https://images.example");
  ASSERT_EQ(config.updater.endpoints.size(), 2u);
  // The double-brace fields are not build settings: they must come through both the filling and
  // the parsing unchanged.
  EXPECT_EQ(config.updater.endpoints[0],
            "https://updates.example/update/daltomere/vormix/{{target}}-{{arch}}/{{current_version}}");
  EXPECT_EQ(config.updater.endpoints[1],
            "https://account.example/releases?kind=desktop&target={{target}}&version={{current_version}}");
}

TEST(Manifest, MalformedTextIsReportedNotCrashed) {
  // The cases fail at different depths: the first two are not JSON at all, the array is valid JSON
  // of the wrong kind, and the last two are objects with a missing or mistyped member. The JSON
  // library's own exceptions do not derive from std::runtime_error, so one that escaped
  // untranslated would fail the test.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not json", "{productName: Vormix"},
      {"an array", "[]"},
      {"missing windows", R"({"productName":"V","version":"1.0.0","identifier":"x","appContentOrigin":"a://b"})"},
      {"wrong type", R"({"productName":7})"},
  };
  for (const auto& [name, text] : cases) EXPECT_THROW(vormix::parse_manifest(text), std::runtime_error) << name;
}

TEST(AppContext, PackageIconAssetsAndPermissions) {
  const vormix::AppContext context = vormix::build_app_context();
  EXPECT_EQ(context.package.name, "Vormix");
  EXPECT_EQ(context.package.version.major, 0u);
  EXPECT_EQ(context.package.version.minor, 3u);
  EXPECT_EQ(context.package.version.patch, 3u);
  EXPECT_EQ(context.package.package_name, "vormix");

  EXPECT_EQ(context.default_window_icon.width, 32);
  EXPECT_EQ(context.default_window_icon.height, 32);
  // 32 by 32 pixels with four values each make 4096.
  ASSERT_EQ(context.default_window_icon.pixels.size(), 4096u);
  // The same pixels the file decodes to at run time.
  const auto decoded = platform::load_png_file(std::filesystem::path(VORMIX_SOURCE_DIR) / "icons/32x32.png");
  // Must hold before value() is used below, and prints the decoder's message if the file cannot be
  // read.
  ASSERT_TRUE(decoded) << decoded.message();
  EXPECT_EQ(decoded.value().pixels, context.default_window_icon.pixels);

  ASSERT_NE(context.assets, nullptr);
  EXPECT_TRUE(context.assets->contains("/index.html"));
  EXPECT_TRUE(context.assets->contains("/palette.html"));
  EXPECT_GT(context.permissions.grants().size(), 0u);
}

TEST(AssetScope, VariablesResolveToThisUsersFolders) {
  const test_support::TempDir dir("scope-test");
  const std::filesystem::path& root = dir.path();
  // The folder has to exist before canonical() is called on it further down, which throws for a
  // missing path.
  std::filesystem::create_directories(root / "cache");
  platform::PathService paths("com.example.test", {root / "data", root / "cache", root / "config"});
  vormix::AssetScopeConfig config;
  // The last pattern begins with the letters of $CACHE but names something else.
  config.allow = {"$CACHE/**/**/**", "$RESOURCE/**/**", "/fixed/**", "$CACHEX/not-a-variable"};
  config.deny = {"$CACHE/secret/**"};
  const auto scope = vormix::resolve_asset_scope(config, paths);
  // The expected prefix is the canonical path, so the comparison also holds when the temporary
  // folder is reached through a symbolic link.
  const auto cache = std::filesystem::canonical(root / "cache").string();
  // Four patterns in, four out: the one with the unknown name is not dropped.
  ASSERT_EQ(scope.allow.size(), 4u);
  EXPECT_EQ(scope.allow[0], cache + "/**/**/**");
  // $RESOURCE follows the program's resource folder, not one of the three roots handed to the path
  // service.
  EXPECT_EQ(scope.allow[1], vormix::resource_dir().string() + "/**/**");
  EXPECT_EQ(scope.allow[2], "/fixed/**");
  EXPECT_EQ(scope.deny, std::vector<std::string>{cache + "/secret/**"});
}

TEST(AssetScope, OnlyTheManifestWindowsShowingTheAppsOwnPagesAreServed) {
  const vormix::AppConfig config = vormix::build_app_context().config;
  const std::string app = config.app_content_origin;
  struct Case {
    std::string label, origin;
    bool admitted;
  };
  // Label and origin must both fit. The app's origin in "oauth-window" fails on the label, and
  // "main" showing another site fails on the origin, so a manifest window that navigates away
  // loses access.
  for (const Case& c : std::vector<Case>{
           {"palette", app, true},
           {"main", app, true},
           {"oauth-window", app, false},
           {"oauth-window", "http://127.0.0.1:3000", false},
           {"main", "https://accounts.example", false},
           {"main", "", false},
           {"automation-1", app, false},
           {"", app, false},
       }) {
    platform::UriSchemeRequest request;
    // The same address in each case, with its slashes percent-encoded, so the verdict can only
    // turn on label and origin.
    request.uri = "asset://localhost/%2Ftmp%2Fx.png";
    request.view_label = c.label;
    request.view_origin = c.origin;
    EXPECT_EQ(vormix::asset_request_admitted(request, config), c.admitted) << c.label << " " << c.origin;
  }
}

TEST(SingleInstanceLine, QuotesEveryArgument) {
  // The expected texts are raw strings: a line feed in an argument must appear as a backslash and
  // an n, which keeps the message on one line. The working directory follows without quotes.
  const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases = {
      {{"/usr/bin/vormix"}, "/home/me", R"(Single instance: Vormix, ["/usr/bin/vormix"], /home/me)"},
      {{"/usr/bin/vormix", "--vormix-autolaunch", "two words"}, "/",
       R"(Single instance: Vormix, ["/usr/bin/vormix", "--vormix-autolaunch", "two words"], /)"},
      {{"a\"b", "back\\slash", "line\nfeed", "tab\t"}, "",
       R"(Single instance: Vormix, ["a\"b", "back\\slash", "line\nfeed", "tab\t"], )"},
      {{}, "/x", "Single instance: Vormix, [], /x"},
  };
  for (const auto& [args, cwd, expected] : cases)
    EXPECT_EQ(vormix::single_instance_line("Vormix", args, cwd), expected);
}

TEST(ContextThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  vormix::AppContext context;
  // Written by the builder on the new thread and read here afterwards without a lock, which relies
  // on the call returning only once the builder is done.
  std::size_t stack = 0;
  vormix::build_app_context_on_its_thread(context, [&] {
    pthread_attr_t attr;
    // Asks for the attributes of the running thread, so the size is what the thread really got and
    // not what was requested. The call fills attr with resources of its own, hence the destroy.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return vormix::build_app_context();
  });
  // A lower bound, because the system may round a stack up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(context.config.identifier, "com.vormix.app");
}

TEST(ContextThreadDeathTest, AFailingBuildEndsTheProcessWithStatus101) {
  // This style starts the test binary afresh for the child instead of only forking, which matters
  // as the tested statement makes a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vormix::AppContext context;
  // The exception must not escape from the thread: its text has to reach standard error, where the
  // pattern is matched, and the exit status must be 101.
  EXPECT_EXIT(vormix::build_app_context_on_its_thread(
                  context, []() -> vormix::AppContext { throw std::runtime_error("manifest unreadable"); }),
              ::testing::ExitedWithCode(101),
              "the generated application context failed during its creation: manifest unreadable");
}

// Leaves no room in the address space for another 8 MiB stack, then builds.
void build_without_room_for_the_stack() {
  // The loop takes the first word of each line and skips the rest until it meets VmSize, the
  // address space now in use; the number behind it is in KiB.
  std::ifstream status("/proc/self/status");
  std::string key;
  long kib = 0;
  while (status >> key && key != "VmSize:") status.ignore(1 << 16, '\n');
  status >> kib;
  // Allows 1 MiB beyond the present use: 200000 KiB in use gives (200000 + 1024) * 1024 =
  // 205848576 bytes. Small allocations can still succeed, but an 8 MiB stack cannot be mapped.
  const auto bytes = static_cast<rlim_t>(kib + 1024) * 1024;
  rlimit limit{bytes, bytes};
  // Lowers the hard limit as well, which an ordinary process cannot raise again, so this function
  // may only run in a death test's child.
  setrlimit(RLIMIT_AS, &limit);
  vormix::AppContext context;
  // The builder itself cannot be what fails: it returns an empty context. Should the thread start
  // after all, the function returns normally and the death test fails.
  vormix::build_app_context_on_its_thread(context, [] { return vormix::AppContext{}; });
}

TEST(ContextThreadDeathTest, AThreadThatCannotBeMadeEndsTheProcessWithAFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Status 1 tells a thread that could not be made from a build that failed on it, which ends with
  // 101.
  EXPECT_EXIT(build_without_room_for_the_stack(), ::testing::ExitedWithCode(1),
              "failed to spawn the thread with an 8 MiB stack");
}

// Compares the characters, as two C strings with equal text may have different addresses.
TEST(PageLoadScript, NamesThisOperatingSystem) { EXPECT_STREQ(vormix::os_name(), "linux"); }

}  // namespace
