// The main road in real webviews: page configuration, page bridge, toast, window settings.
#include <gtest/gtest.h>

#include <glib.h>

#include "src/app/window_builder.h"
#include "src/page/toast.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"

namespace quab_test {
namespace {

// Each test gets its own server and opens its own windows. TearDown runs before the fixture's
// members are destroyed, so the windows are closed while the server they loaded from still exists.
class MainRoad : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }
    LoopbackServer server;
};

// The document is percent-encoded into the query. Its body holds only the text "hello" and no
// elements, so the tests can count every div as a toast.
const char* page = "/text?type=text/html&body=%3C!doctype%20html%3E%3Cbody%3Ehello%3C/body%3E";

TEST_F(MainRoad, ToastAppearsAsTextAndFades) {
    auto window = open_window("quab", server.url(page));
    quab::show_toast(window, "Start downloading~");
    // Markup in a message stays text, and quotes cannot end the script's string.
    quab::show_toast(window, "<b>bold</b> \"quoted\" \\ line\nbreak");
    // The body starts with no element children, so two children mean that both toasts are in
    // place. With none, the expression yields null, which is why is_number() comes before
    // get<int>().
    ASSERT_TRUE(run_until([&] {
        auto count = eval(window, "document.body.lastElementChild && document.body.children.length");
        return count && count->is_number() && count->get<int>() >= 2;
    }));
    // One script reads all the fields, so both toasts are seen in the same state before they fade.
    // Array order is document order, which puts the first message at index 0.
    auto toasts = eval(window, "Array.from(document.body.querySelectorAll('div')).map(d => ({text: d.textContent, "
                               "html: d.innerHTML, z: d.style.zIndex, bottom: d.style.bottom, right: d.style.right, "
                               "position: d.style.position}))");
    ASSERT_TRUE(toasts) << toasts.error();
    ASSERT_EQ(toasts->size(), 2u) << toasts->dump();
    EXPECT_EQ((*toasts)[0]["text"], "Start downloading~");
    EXPECT_EQ((*toasts)[0]["z"], "999999");
    EXPECT_EQ((*toasts)[0]["position"], "fixed");
    EXPECT_EQ((*toasts)[0]["bottom"], "24px");
    EXPECT_EQ((*toasts)[0]["right"], "28px");
    EXPECT_EQ((*toasts)[1]["text"], "<b>bold</b> \"quoted\" \\ line\nbreak");
    // Text set as text comes back from innerHTML with its angle brackets escaped, so a literal
    // "<b>" here would mean that the message had been parsed as markup.
    EXPECT_EQ((*toasts)[1]["html"].get<std::string>().find("<b>"), std::string::npos);
    // Gone 3.5 s after the call.
    EXPECT_TRUE(run_until(
        [&] {
            auto left = eval(window, "document.body.querySelectorAll('div').length");
            return left && *left == 0;
        },
        6s));
}

TEST_F(MainRoad, ToastBeforeTheDocumentIsParsedIsLost) {
    // A script that arrives slowly holds the parser, so DOMContentLoaded comes seconds later.
    auto config = config_for(server.url("/text?type=text/html&body=%3Cbody%3E%3Cscript%20src=%22/file/"
                                        "s.js?size=2000%26chunk=100%26delay=100%22%3E%3C/script%3E"));
    auto window = quab::build_window_from_config(app(), config, framework_settings(), "quab");
    ASSERT_TRUE(window) << window.error().text;
    // The toast must be sent while the real document is still parsing. A fresh webview may still
    // show about:blank, for which the expression gives false, so only the string "loading" ends
    // the wait.
    ASSERT_TRUE(run_until([&] {
        auto state = eval(*window, "location.href !== 'about:blank' && document.readyState", 2s);
        return state && *state == "loading";
    }));
    quab::show_toast(*window, "lost");
    // Counting after the load finishes also catches a toast that was merely put off until the
    // document was ready.
    ASSERT_TRUE(wait_loaded(*window));
    auto toasts = eval(*window, "document.body ? document.body.querySelectorAll('div').length : 0");
    ASSERT_TRUE(toasts);
    EXPECT_EQ(*toasts, 0);
}

TEST_F(MainRoad, PagesSeeConfigurationAndBridge) {
    auto window = open_window("quab", server.url(page));
    // Rejections are stored as values so that one run can report them all. If the first call
    // succeeded, nope would read "resolved"; if the second did, setZoom would be missing and
    // compare as null.
    auto result = run_async(window, R"(
        const out = { keys: Object.keys(quabConfig), width: quabConfig.width, zoom: quabConfig.zoom };
        try { await pageBridge.invoke('nope', {}); out.nope = 'resolved'; } catch (e) { out.nope = e; }
        try { await pageBridge.invoke('Set_Zoom', { percent: 100 }); } catch (e) { out.setZoom = e; }
        out.label = pageBridge.currentWindow().label;
        return out;)");
    ASSERT_TRUE(result) << result.error();
    // The count is exact, so a key added to or removed from the page's configuration must be
    // matched here.
    EXPECT_EQ((*result)["keys"].size(), 27u);
    EXPECT_EQ((*result)["nope"], "Command nope not found");
    EXPECT_EQ((*result)["setZoom"], "Command Set_Zoom not found");
    EXPECT_EQ((*result)["label"], "quab");
}

TEST_F(MainRoad, WindowsShareTheDataDirectoryAndLabelsAreUnique) {
    auto first = open_window("quab", server.url(page));
    auto config = config_for(server.url(page));
    // The first window still holds the label "quab", so this build must return an error instead of
    // a second window. The same configuration under a fresh label then succeeds, which shows that
    // the label alone was the obstacle.
    auto again = quab::build_window_from_config(app(), config, framework_settings(), "quab");
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().text.find("already exists"), std::string::npos);
    auto second = quab::build_window_from_config(app(), config, framework_settings(), "quab-1");
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_TRUE(g_file_test((config_home() + "/quabtest").c_str(), G_FILE_TEST_IS_DIR));
    auto visible = second->is_visible();
    ASSERT_TRUE(visible);
    EXPECT_FALSE(*visible) << "windows from the configuration are built hidden";
}

}  // namespace
}  // namespace quab_test
