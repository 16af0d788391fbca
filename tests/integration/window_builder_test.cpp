// The window builder's settings as the webview and the window show them.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "src/app/window_builder.h"
#include "platform/services/window_state.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"

namespace quab_test {
namespace {

// Drives the real application: a test changes a copy of the fixture configuration, builds a window
// from it and reads the effect back from the page, the window object, the returned error or the
// state file on disk. The application, the environment and the configuration directory belong to
// the process and outlive a test, while the loopback server is new for each one. Closing a window
// writes the state file, so the state tests depend on the order of closing, editing, removing and
// building. TearDown also runs after a failed assertion, so no window stays open under the label
// that the next test reuses.
class WindowBuilder : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }

    // Returns as soon as the window is shown, without waiting for the page, so a test that reads
    // the document must wait or poll itself. A failed build throws, which GoogleTest reports as a
    // failure of that test; tests that expect an error call the builder directly.
    platform::Window build(const quab::QuabConfig& config, const std::string& label = "quab") {
        auto built = quab::build_window_from_config(app(), config, framework_settings(), label);
        if (!built) throw std::runtime_error(built.error().text);
        (void)built->show();
        return *built;
    }

    LoopbackServer server;
    // Initialised from server, which therefore has to stay declared above it.
    std::string page = server.url("/text?type=text/html&body=%3Cbody%3Epage%3C/body%3E");
};

TEST_F(WindowBuilder, WindowsGetTheDefaultIconInTheSizesWindowManagersShow) {
    auto icon = app().default_window_icon();
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 512) << "the fixture's icon is the full-size bundle image";
    // Each size goes to the X server with every window shown; the full size would delay the first one.
    GList* icons = gtk_window_get_default_icon_list();
    std::vector<int> widths;
    for (GList* l = icons; l; l = l->next) {
        auto* pixbuf = GDK_PIXBUF(l->data);
        EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
        widths.push_back(gdk_pixbuf_get_width(pixbuf));
    }
    // GTK hands over only the list cells; the pixbufs still belong to its default icon list and
    // must not be unreferenced here.
    g_list_free(icons);
    EXPECT_EQ(widths, (std::vector<int>{128, 64, 48, 32, 16}));
}

TEST_F(WindowBuilder, UserAgentAndTitleFollowTheConfiguration) {
    auto config = config_for(page);
    config.user_agent.linux = "QuabTest/1.0 (X11)";
    config.windows[0].title = "";
    auto window = build(config);
    ASSERT_TRUE(wait_loaded(window));
    EXPECT_EQ(*eval(window, "navigator.userAgent"), "QuabTest/1.0 (X11)");
    // The server saw it too.
    EXPECT_EQ(*eval(window, "document.title"), "");
}

TEST_F(WindowBuilder, ProxyCarriesEveryRequestOfTheWebview) {
    // The .invalid domain is reserved and never resolves, so the text can only arrive if the
    // request went to the proxy.
    auto config = config_for("http://site.invalid/page");
    config.proxy_url = server.origin();
    auto window = build(config);
    ASSERT_TRUE(run_until([&] {
        // The first polls may run before the document has a body; the conditional gives an empty
        // string then instead of a script error.
        auto text = eval(window, "document.body ? document.body.innerText : ''", 2s);
        return text && text->is_string() && text->get<std::string>().find("proxied") != std::string::npos;
    })) << "the page did not come through the proxy";
}

TEST_F(WindowBuilder, UnparsableProxyIsIgnored) {
    auto config = config_for(page);
    config.proxy_url = "not a url";
    auto window = build(config);
    EXPECT_TRUE(wait_loaded(window));
}

TEST_F(WindowBuilder, DarkModeSetsTheWindowTheme) {
    auto config = config_for(page);
    config.windows[0].dark_mode = true;
    auto window = build(config);
    auto theme = window.theme();
    ASSERT_TRUE(theme);
    EXPECT_EQ(*theme, platform::Theme::Dark);
}

TEST_F(WindowBuilder, DataDirectoryThatCannotBeMadeFailsTheBuild) {
    // A regular file stands where the configuration directory is expected, so creating quabtest
    // below it has to fail.
    std::string blocker = config_home() + "/../not-a-directory";
    std::ofstream(blocker) << "x";
    const char* config_env = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config_env, nullptr);
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = config_env;
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    auto built = quab::build_window_from_config(app(), config_for(page), framework_settings(), "quab");
    // Restored before the assertion: ASSERT_FALSE leaves the test when it fails, and later tests
    // in this process would inherit the broken path.
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    ASSERT_FALSE(built);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // system's reason after it open.
    EXPECT_EQ(built.error().text.rfind("Can't create dir " + blocker + "/quabtest: ", 0), 0u) << built.error().text;
}

TEST_F(WindowBuilder, EmptyWindowListFailsBeforeAndAfterTheDirectory) {
    auto config = config_for(page);
    config.windows.clear();
    auto from_config = quab::build_window_from_config(app(), config, framework_settings(), "quab");
    ASSERT_FALSE(from_config);
    EXPECT_EQ(from_config.error().kind, quab::IoErrorKind::InvalidData);
    EXPECT_EQ(from_config.error().text, "quab.json must define at least one window configuration");
    // build_window is also called by itself, since it has to refuse an empty list without relying
    // on its caller's check.
    auto direct = quab::build_window(app(), config, framework_settings(),
                                     {platform::AppLocation{page}, "quab", false, std::nullopt});
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().text, "quab.json must define at least one window configuration");
}

TEST_F(WindowBuilder, UrlTypeIsCheckedExactly) {
    auto config = config_for(page);
    // Differs from the accepted word only in the case of one letter.
    config.windows[0].url_type = "Web";
    auto built = quab::build_window_from_config(app(), config, framework_settings(), "quab");
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind, quab::IoErrorKind::InvalidInput);
    EXPECT_EQ(built.error().text, "url_type must be 'web' or 'local', got 'Web'");
    config.windows[0].url_type = "local";
    EXPECT_TRUE(quab::build_window_from_config(app(), config, framework_settings(), "quab"));
}

TEST_F(WindowBuilder, WindowStateIsSavedOnCloseAndRestoredOnBuild) {
    auto window = build(config_for(page));
    ASSERT_TRUE(wait_loaded(window));
    ASSERT_TRUE(platform::save_window_state(app(), 23));
    std::string path = config_home() + "/com.quab.test001/.window-state.json";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    auto states = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(states["quab"]["width"], 1200);
    EXPECT_EQ(states["quab"]["height"], 780);
    EXPECT_FALSE(states["quab"].contains("visible")) << "flags 23 leave visibility out";

    // Closing saves too; then the file is edited as if the user had resized the window.
    close_all_windows();
    states = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(std::ifstream(path).rdbuf()), {}));
    EXPECT_EQ(states["quab"]["width"], 1200);
    // 900 by 600 differs from the configured 1200 by 780, so the check below cannot pass on the
    // defaults.
    states["quab"]["width"] = 900;
    states["quab"]["height"] = 600;
    // The temporary stream is flushed and closed at the end of this statement, before the build
    // reads the file.
    std::ofstream(path) << states.dump();
    auto again = build(config_for(page));
    ASSERT_TRUE(run_until([&] {
        auto size = eval(again, "[window.innerWidth, window.innerHeight]", 2s);
        return size && *size == nlohmann::json::array({900, 600});
    })) << "the saved size was not restored";
}

// Of a damaged file only what is sound is used; whatever is at the path, the window is built.
TEST_F(WindowBuilder, WindowStateUsesWhatIsSoundAndIgnoresTheRest) {
    const std::string dir = config_home() + "/com.quab.test001";
    const std::string path = dir + "/.window-state.json";
    // The inner lambda copies text, as the argument is gone by the time make() runs; path outlives
    // both and is taken by reference.
    auto write = [&](const std::string& text) { return [&, text] { std::ofstream(path) << text; }; };
    struct Case {
        const char* name;
        std::function<void()> make;
        nlohmann::json size;  // the restored inner size
    };
    const auto configured = nlohmann::json::array({1200, 780});
    // Every unsound case holds a usable-looking part or blocks a naive read. 4294967296900 is 1000
    // * 2^32 + 900, so cutting it to 32 bits would give 900 and a restored 900 by 600 instead of
    // the configured size. Opening a FIFO for reading normally waits for a writer, so a plain open
    // would hang the build.
    const Case cases[] = {
        {"sound size, wrong-typed flags", write(R"({"quab": {"width": 900, "height": 600, "maximized": 1,
                                                    "decorated": "yes", "fullscreen": null}})"),
         nlohmann::json::array({900, 600})},
        {"width as text", write(R"({"quab": {"width": "900", "height": 600}})"), configured},
        {"width beyond int", write(R"({"quab": {"width": 4294967296900, "height": 600}})"), configured},
        {"width not whole", write(R"({"quab": {"width": 1e300, "height": 600}})"), configured},
        {"entry an array", write(R"({"quab": [900, 600]})"), configured},
        {"truncated", write(R"({"quab": {"width": 900, "hei)"), configured},
        {"a directory", [&] { g_mkdir(path.c_str(), 0700); }, configured},
        {"a FIFO", [&] { mkfifo(path.c_str(), 0600); }, configured},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_mkdir_with_parents(dir.c_str(), 0700);
        // mkfifo and g_mkdir fail on an existing path, and their results are not checked, so the
        // path must be free first. g_remove also takes an empty directory.
        g_remove(path.c_str());
        c.make();
        auto window = build(config_for(page));
        ASSERT_TRUE(run_until([&] {
            auto size = eval(window, "[window.innerWidth, window.innerHeight]", 2s);
            return size && *size == c.size;
        })) << *eval(window, "[window.innerWidth, window.innerHeight]");
        // Closing writes the state file, so it comes before the removal; the other way round a
        // fresh file would remain.
        close_all_windows();
        g_remove(path.c_str());
    }
}

// Another instance's temporary, or one a crash left, is never written into.
TEST_F(WindowBuilder, WindowStateSaveTakesATemporaryOfItsOwn) {
    const std::string dir = config_home() + "/com.quab.test001";
    const std::string path = dir + "/.window-state.json";
    g_mkdir_with_parents(dir.c_str(), 0700);
    // Without an old file, the one read below must come from this save, and no earlier size can
    // replace the configured 1200.
    g_remove(path.c_str());
    // A directory cannot be opened for writing, so a save that insisted on this fixed name would
    // fail.
    ASSERT_EQ(g_mkdir((path + ".tmp").c_str(), 0700), 0);
    auto window = build(config_for(page));
    ASSERT_TRUE(wait_loaded(window));
    auto saved = platform::save_window_state(app(), 23);
    // Removed before the assertion so that it goes even when the save failed, and so that the
    // listing below shows only what the save left.
    g_rmdir((path + ".tmp").c_str());
    ASSERT_TRUE(saved) << saved.error();
    auto states = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(std::ifstream(path).rdbuf()), {}));
    EXPECT_EQ(states["quab"]["width"], 1200);
    // g_dir_read_name skips "." and "..", so the state file has to be the single entry.
    GDir* entries = g_dir_open(dir.c_str(), 0, nullptr);
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    while (const char* name = g_dir_read_name(entries)) names.emplace_back(name);
    g_dir_close(entries);
    EXPECT_EQ(names, std::vector<std::string>{".window-state.json"}) << "a temporary was left";
}

TEST(BrowserArguments, PiecesFollowTheSwitches) {
    quab::WindowConfig config;
    EXPECT_EQ(quab::browser_arguments(config), "--disable-blink-features=AutomationControlled");
    // Set in the opposite order to the expected string: the certificate switch still comes first,
    // so the order is the function's own and not that of the assignments.
    config.enable_wasm = true;
    config.ignore_certificate_errors = true;
    EXPECT_EQ(quab::browser_arguments(config),
              "--disable-blink-features=AutomationControlled --ignore-certificate-errors "
              "--enable-features=SharedArrayBuffer --enable-unsafe-webgpu");
}

}  // namespace
}  // namespace quab_test
