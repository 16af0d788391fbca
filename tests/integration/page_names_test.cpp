// The page scripts beside a site's own top-level names: the site may declare any name the scripts
// use, before the scripts' set-up or after it, and neither side breaks the other.
#include <gtest/gtest.h>

#include "tests/integration/support/page_eval.h"
#include "tests/integration/support/page_tools.h"

namespace quab_test {
namespace {

// Each declaration in a script of its own, which notes that it ran to its end: a clash of global
// names fails the whole script.
std::string declaring_scripts(const std::vector<std::string>& declarations) {
    std::string html;
    for (const auto& declaration : declarations)
        html += "<script>" + declaration + "; (window.__ran = window.__ran || []).push(" + js_text(declaration) +
                ");</script>";
    return html;
}

// Names the scripts use inside, with every kind of declaration the site might make of them.
const std::vector<std::string> site_declarations = {
    "let oauthPatterns = []",
    "const NON_TEXT_INPUT_TYPES = 'site'",
    "class DOWNLOADABLE_FILE_EXTENSIONS {}",
    "let shortcuts = {}",
    "let clipboardPasteFallbackTarget = 'site'",
    "const enterprisePathPatterns = 0, ALL_DOWNLOADABLE_EXTENSIONS = 0, PREVIEWABLE_MEDIA_EXTENSIONS = 0",
    "let DOWNLOAD_PATH_PATTERNS, authWindowNames, enterpriseHostPatterns",
    // Names that are also page globals of the scripts.
    "const setZoom = 'site'",
    "class hasImmersiveHeader {}",
    "let matchesAuthUrl = 1",
    // Before the scripts' set-up: the click router must not take these.
    "function isDownloadableFile() { return true; }",
    "function isAuthLink() { return true; }",
};

class SiteNames : public testing::Test {
protected:
    SiteNames() { use_private_display(); }
    void TearDown() override { close_all_windows(); }

    platform::Window open(const std::string& head) {
        auto config = config_for(html_page_url(server, "<!doctype html><html><head>" + head +
                                                           "</head><body><a id='plain' href='/text?body=in' "
                                                           "style='display:inline-block;width:200px;height:60px'>in</a>"
                                                           "</body></html>"));
        config.windows[0].enable_find = true;
        auto window = open_configured(config);
        if (!record_calls(window, {"download_file", "plugin:shell|open"})) throw std::runtime_error("no call recorder");
        return window;
    }

    LoopbackServer server;
};

TEST_F(SiteNames, SiteDeclaresTheScriptsNamesBeforeTheirSetUp) {
    auto window = open(declaring_scripts(site_declarations));
    EXPECT_EQ(js(window, "window.__ran"), nlohmann::json(site_declarations)) << "every site script ran to its end";
    // The site reads its own values under those names.
    EXPECT_EQ(js(window, "[NON_TEXT_INPUT_TYPES, typeof DOWNLOADABLE_FILE_EXTENSIONS, setZoom, matchesAuthUrl, "
                         "isDownloadableFile('x')]"),
              nlohmann::json::array({"site", "function", "site", 1, true}));

    // A plain internal link is neither a download nor a sign-in link for the router.
    js(window, "document.getElementById('plain').addEventListener('click', (e) => { e.preventDefault(); "
               "window.__pageSaw = true; })");
    ASSERT_TRUE(focus_window(window));
    ASSERT_TRUE(click_element(window, "#plain"));
    EXPECT_TRUE(run_until([&] { return js(window, "window.__pageSaw === true") == true; }, 5s));
    EXPECT_EQ(js(window, "__calls"), nlohmann::json::array());

    // The site style script found the main events script's header test, and every script ran.
    EXPECT_EQ(js(window, "[typeof quabFind, typeof quabToast, typeof window.isAuthPopup, document.fullscreenEnabled]"),
              nlohmann::json::array({"object", "function", "function", true}));
    EXPECT_EQ(js(window, "window.setZoom('120%'); localStorage.getItem('htmlZoom')"), "120%")
        << "the window still holds the scripts' function where the site declared only a lexical name";
}

TEST_F(SiteNames, SiteDeclaresTheScriptsNamesAfterTheirSetUp) {
    auto window = open("");
    js(window, "localStorage.clear()");
    // Added after load: runs after every part of the page scripts.
    js(window, R"((() => {
        const script = document.createElement('script');
        script.textContent = "let oauthPatterns = 'site'; class NON_TEXT_INPUT_TYPES {}; function zoomIn() { window.__siteZoom = true; }" +
          " function isDownloadableFile() { return true; } function isAuthLink() { return true; } window.__ran = true;";
        document.head.appendChild(script);
        return window.__ran === true;
      })())");
    EXPECT_EQ(js(window, "window.__ran === true && oauthPatterns"), "site");

    // Ctrl+= zooms with the scripts' own function, not the site's.
    ASSERT_TRUE(focus_window(window));
    // Control is held until "=" is released, as the shortcut asks.
    ASSERT_TRUE(xdotool("keydown ctrl key equal keyup ctrl"));
    EXPECT_TRUE(run_until([&] { return js(window, "localStorage.getItem('htmlZoom')") == "110%"; }, 3s))
        << js(window, "localStorage.getItem('htmlZoom')");
    EXPECT_EQ(js(window, "window.__siteZoom === undefined"), true);

    js(window, "window.__calls = []; document.getElementById('plain').addEventListener('click', (e) => { "
               "e.preventDefault(); window.__pageSaw = true; })");
    ASSERT_TRUE(click_element(window, "#plain"));
    EXPECT_TRUE(run_until([&] { return js(window, "window.__pageSaw === true") == true; }, 5s));
    EXPECT_EQ(js(window, "__calls"), nlohmann::json::array());
}

// The names the scripts put on the window object, and no others; their constants and state stay
// out of the page's global scope.
TEST_F(SiteNames, WindowHoldsThePageGlobalsOnly) {
    auto window = open("<iframe id='blank' srcdoc='<p>x</p>'></iframe>");
    ASSERT_TRUE(run_until(
        [&] { return js(window, "document.getElementById('blank').contentDocument.readyState") == "complete"; }, 5s));
    auto added = js(window, R"((() => {
        const plain = new Set(Object.getOwnPropertyNames(document.getElementById('blank').contentWindow));
        return Object.getOwnPropertyNames(window).filter((name) => !plain.has(name) && !/^\d+$|^__calls$/.test(name)).sort();
      })())");
    EXPECT_EQ(added, nlohmann::json::parse(R"([
        "__QUAB_FIND_SCRIPT__", "__QUAB_FULLSCREEN_POLYFILL__", "__QUAB_OPENER_LINKS__", "__QUAB_SHELL_LINKS__",
        "canNavigateAuthUrl", "canPasteIntoEditableElement", "clipboardPasteFallbackTarget",
        "getDesktopPlatform", "getExtension", "getFilenameFromUrl", "getUserLanguage", "handleClipboardPasteFallback",
        "handleClipboardShortcut", "handlePaste", "handleShortcut", "handleWindowFullscreenShortcut",
        "hasImmersiveHeader", "hasSelectedText", "insertTextIntoEditableElement", "isAppleAuthPopup", "isAuthLink",
        "isAuthPopup", "isChineseLanguage", "isDownloadableFile", "isEditableElement", "isNonMacDesktop",
        "isPreviewableMedia", "isTextInputElement", "matchesAuthUrl", "navigateInCurrentWindow",
        "normalizeAnchorHref", "normalizeZoomPercent", "openAuthNavigation", "pageBridge", "pasteClipboardText",
        "quabConfig", "quabFind", "quabToast", "selectEditableElement", "setDefaultZoom", "setZoom",
        "shouldBypassQuabLinkHandling", "shouldNavigateAuthInCurrentWindow", "showDownloadError",
        "toggleNativeFullscreen", "zoomIn", "zoomOut"])"));
    EXPECT_EQ(js(window, R"(['oauthPatterns', 'NON_TEXT_INPUT_TYPES', 'DOWNLOADABLE_FILE_EXTENSIONS', 'shortcuts',
        'PREVIEWABLE_MEDIA_EXTENSIONS', 'DOWNLOAD_PATH_PATTERNS', 'authWindowNames'].filter((name) => {
          try { (0, eval)(name); return true; } catch (_) { return false; }
        }))"),
              nlohmann::json::array());
}

}  // namespace
}  // namespace quab_test
