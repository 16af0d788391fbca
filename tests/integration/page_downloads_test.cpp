// Page downloads and the context menu in real webviews: which addresses are downloads and what
// they are named, link downloads that land in the download directory, the menu's items for each
// kind of target, its placement, its actions and its dismissal, and the localized failure notice.
#include <gtest/gtest.h>

#include <regex>

#include "tests/integration/support/download_dir.h"
#include "tests/integration/support/page_tools.h"

namespace quab_test {
namespace {

// An ISO timestamp in UTC with hyphens in place of the colons and the dot, down to milliseconds.
// It is a raw string, so the backslashes reach the regex unchanged.
const char* stamp = R"(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z)";

// A 1x1 PNG.
const char* png_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// Right-clicks an element at viewport coordinates and reports what happened: whether the default
// menu was prevented, whether the page's own listener saw the event, and the menu's labels.
const char* menu_helper = R"((() => {
  window.__pageSaw = [];
  document.body.addEventListener('contextmenu', (e) => __pageSaw.push(e.target.id));
  window.__rightClick = (selector, x, y) => {
    window.__pageSaw = [];
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: x, clientY: y });
    document.querySelector(selector).dispatchEvent(event);
    const menu = document.getElementById('quab-context-menu');
    return {
      prevented: event.defaultPrevented,
      pageSaw: __pageSaw.length > 0,
      shown: Boolean(menu) && menu.style.display === 'block',
      labels: menu && menu.style.display === 'block' ? Array.from(menu.children, (item) => item.textContent) : [],
    };
  };
  window.__menuItem = (label) =>
    Array.from(document.getElementById('quab-context-menu').children).find((item) => item.textContent === label);
  window.__menuShown = () => {
    const menu = document.getElementById('quab-context-menu');
    return Boolean(menu) && menu.style.display === 'block';
  };
  return true; })())";

// Downloads are checked through the files that arrive on disk, and the menu through a helper
// script in the page that sends right-clicks and reports the outcome. The directory is emptied
// before each test, so a file left by an earlier one can't satisfy wait_file.
class PageDownloads : public testing::Test {
protected:
    void SetUp() override { empty_download_dir(); }
    void TearDown() override { close_all_windows(); }

    // The head parameter lets a test put in a script that runs while the page is being parsed. The
    // menu helper comes afterwards because it attaches a listener to document.body.
    platform::Window open(const std::string& body, const std::string& head = "") {
        auto window = open_configured(config_for(
            html_page_url(server, "<!doctype html><html><head>" + head + "</head><body>" + body + "</body></html>")));
        install_in_page(window, menu_helper);
        return window;
    }

    // Errors come back as a string in angle brackets, so a broken script shows up as a failed
    // comparison that carries its message.
    static nlohmann::json js(platform::Window& window, const std::string& script) {
        auto value = eval(window, script);
        return value ? *value : nlohmann::json("<" + value.error() + ">");
    }

    // Waits until a finished file whose name matches exists; returns its name.
    static std::string wait_file(const std::string& pattern, std::size_t size) {
        // The pattern must match the whole name, and the size must be exact, which keeps a partly
        // written file from being taken as finished. After 10 seconds without a match the returned
        // name is empty.
        std::regex wanted(pattern);
        std::string found;
        run_until(
            [&] {
                // The return below uses the comma operator: it stores the name in found and then
                // yields true, which ends the wait.
                for (const auto& name : downloaded_files())
                    if (std::regex_match(name, wanted) && downloaded_bytes(name).size() == size)
                        return found = name, true;
                return false;
            },
            10s);
        return found;
    }

    LoopbackServer server;
    // Members are initialised in the order of their declaration, so this has to stay below server,
    // whose origin it reads.
    std::string origin = server.origin();
};

TEST_F(PageDownloads, AddressesAreClassifiedAndNamed) {
    struct Case {
        std::string url;
        bool downloadable;
        std::string extension;
        std::string name;  // a pattern
    };
    // An extension is whatever follows the last dot of the path, slashes included, so /v1.2/readme
    // gives "2/readme" and no usable file name. Such addresses are named image-, a timestamp and a
    // type from the query or the data address, or png if neither gives one. Query keys are
    // case-sensitive: ?download counts and ?Download does not. A path ending in /download is no
    // download, but /download/file is.
    const Case cases[] = {
        {"https://e.com/a/photo.png", false, "png", "photo\\.png"},
        {"https://e.com/doc/REPORT.PDF", true, "pdf", "REPORT\\.PDF"},
        {"https://e.com/photo.png?download", false, "png", "photo\\.png"},  // media first
        {"https://e.com/get?download", true, "", std::string("image-") + stamp + "\\.png"},
        {"https://e.com/get?Download", false, "", std::string("image-") + stamp + "\\.png"},
        {"https://e.com/get?attachment=", true, "", std::string("image-") + stamp + "\\.png"},
        {"https://e.com/path/download", false, "", std::string("image-") + stamp + "\\.png"},
        {"https://e.com/path/download/file", true, "", std::string("image-") + stamp + "\\.png"},
        {"https://e.com/Releases/v2/app", true, "", std::string("image-") + stamp + "\\.png"},
        {"https://e.com/v1.2/readme", false, "2/readme", std::string("image-") + stamp + "\\.png"},
        {"https://e.com/docs/report", false, "", std::string("image-") + stamp + "\\.png"},
        {"https://e.com/pic?format=webp", false, "", std::string("image-") + stamp + "\\.webp"},
        {"https://e.com/pic?fmt=JPEG&alt=gif", false, "", std::string("image-") + stamp + "\\.gif"},
        {"https://e.com/a%20b.tar.gz", true, "gz", "a%20b\\.tar\\.gz"},
        {"data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=", false, "", std::string("image-") + stamp + "\\.svg"},
        {"data:image/jpeg;base64,AAAA", false, "", std::string("image-") + stamp + "\\.jpg"},
        {"data:image/webp,AAAA", false, "", std::string("image-") + stamp + "\\.webp"},
        // The path of a blob address is the whole inner address.
        {"blob:" + origin + "/0f6c7d1e", false, "1:" + std::to_string(server.port()) + "/0f6c7d1e",
         std::string("image-") + stamp + "\\.png"},
        {"not a url", false, "", std::string("image-") + stamp + "\\.png"},
    };
    auto window = open("<p>names</p>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto u = js_text(c.url);
        // js_text turns the address into a script literal. The three answers come back in a fixed
        // order: downloadable, extension, file name.
        auto result =
            js(window, "[isDownloadableFile(" + u + "), getExtension(" + u + "), getFilenameFromUrl(" + u + ")]");
        // A failed script gives a string, which can't be indexed like an array, so the test stops
        // here and prints it.
        ASSERT_TRUE(result.is_array()) << result;
        EXPECT_EQ(result[0], c.downloadable);
        EXPECT_EQ(result[1], c.extension);
        EXPECT_TRUE(std::regex_match(result[2].get<std::string>(), std::regex(c.name))) << result[2];
    }
    // The same language test as the native download messages.
    const std::pair<const char*, bool> languages[] = {{"zh-CN", true}, {"zh", true},     {"en-HK", true},
                                                      {"pt-TW", true}, {"ZH-cn", false}, {"en-US", false},
                                                      {"", false}};
    // The region alone is enough: en-HK and pt-TW count although their languages are not Chinese.
    // Case matters, so ZH-cn does not count. Boolean() in the script reduces whatever the function
    // returns to true or false.
    for (const auto& [language, chinese] : languages) {
        EXPECT_EQ(js(window, std::string("Boolean(isChineseLanguage(") + js_text(language) + "))"), chinese)
            << language;
    }
}

TEST_F(PageDownloads, LinkDownloadsLandInTheDownloadDirectory) {
    // The size in the address, 3000, is the one the wait below expects, so the two must change
    // together.
    auto window = open("<a id='file' href='/file/report.pdf?size=3000'>file</a>");
    js(window, "document.getElementById('file').click()");
    EXPECT_EQ(wait_file("report\\.pdf", 3000), "report.pdf") << "the router's download_file";

    // A blob address goes to the webview itself, under the link's name.
    js(window, "(() => { const a = document.createElement('a'); a.href = URL.createObjectURL(new Blob(['blob body']));"
               "a.download = 'made.txt'; document.body.appendChild(a); a.click(); })()");
    // "blob body" is 9 bytes long, which is the size the wait needs.
    EXPECT_EQ(wait_file("made\\.txt", 9), "made.txt");
    EXPECT_EQ(downloaded_bytes("made.txt"), "blob body");
}

// Each id stands for one kind of target. Some are nested on purpose: #img and #bold sit inside
// links, and #inbg has no background of its own, only its parent's. The std::string at the start
// is needed because a literal and the png_base64 pointer can't be joined with +.
const std::string menu_body =
    std::string("<a href='/text?body=x'><img id='img' src='data:image/png;base64,") + png_base64 +
    "'></a>"
    "<img id='relimg' src='/text/pic.png'>"
    "<a id='png' href='https://example.com/a.png'>png</a> <a id='pdf' href='https://example.com/A.PDF'>pdf</a>"
    "<a id='page' href='/text?body=page'><b id='bold'>bold</b></a>"
    "<video id='vid' src='/text/v.mp4'></video>"
    "<div id='bg' style=\"background-image: url('https://example.com/bg.png')\">bg</div>"
    "<div style='background-image: url(https://example.com/outer.jpg)'><span id='inbg'>in</span></div>"
    "<div id='gradient' style='background-image: linear-gradient(red, blue)'>gradient</div>"
    "<p id='plain'>plain</p>";

TEST_F(PageDownloads, MenuItemsFollowTheTarget) {
    struct Case {
        const char* selector;
        std::vector<std::string> labels;  // empty: no menu of the program
    };
    const std::vector<std::string> media_image = {"Download Image", "Copy Address", "Open in Browser"};
    const std::vector<std::string> link = {"Copy Address", "Open in Browser"};
    // The nearest meaning wins: #img offers image items although a link surrounds it, and #bold
    // offers those of its link. #pdf is a download despite its upper-case extension. A gradient is
    // a background image without an address, so it gets no menu.
    const Case cases[] = {
        {"#img", media_image},  // an image inside a link is media
        {"#png", link},         // a media link is no download
        {"#pdf", {"Download File", "Copy Address", "Open in Browser"}},
        {"#bold", link},
        {"#vid", {"Download Video", "Copy Address", "Open in Browser"}},
        {"#bg", media_image},
        {"#inbg", media_image},
        {"#gradient", {}},
        {"#plain", {}},
    };
    auto window = open(menu_body);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        auto result = js(window, "__rightClick(" + js_text(c.selector) + ", 10, 10)");
        // An empty label list reverses every expectation: the default menu is not prevented and
        // the page's listener sees the event.
        bool menu = !c.labels.empty();
        EXPECT_EQ(result["prevented"], menu);
        EXPECT_EQ(result["pageSaw"], !menu) << "the page never sees right-clicks that the menu takes";
        EXPECT_EQ(result["labels"], nlohmann::json(c.labels));
        if (!menu) continue;
        // Repeated right-clicks must reuse one menu element; a second one with the same id would
        // make the lookups by id unreliable.
        EXPECT_EQ(js(window, "document.querySelectorAll('#quab-context-menu').length"), 1);
        // The helper judges by the menu's display style, so a menu left open here would make the
        // next case look as if it had opened one.
        js(window, "document.getElementById('quab-context-menu').style.display = 'none'");
    }
}

TEST_F(PageDownloads, MenuOpensTowardsThePointerNearTheEdges) {
    auto window = open(menu_body);
    // The numbers are left, top, width and height of the menu, then width and height of the
    // viewport. All are read in one script, so they belong to the same layout.
    auto box = [&] {
        return js(window, "(() => { const r = document.getElementById('quab-context-menu').getBoundingClientRect();"
                          "return [r.left, r.top, r.width, r.height, innerWidth, innerHeight]; })()");
    };
    // Here there is room to the right and below, so the menu's top left corner sits exactly at the
    // pointer.
    js(window, "__rightClick('#pdf', 20, 30)");
    auto at = box();
    EXPECT_EQ(at[0], 20);
    EXPECT_EQ(at[1], 30);
    js(window, "__rightClick('#pdf', innerWidth - 5, innerHeight - 5)");
    auto corner = box();
    double width = corner[2], height = corner[3], vw = corner[4], vh = corner[5];
    // Near the corner the menu flips, so its bottom right corner is at the pointer. In a viewport
    // 800 wide with a menu 150 wide, the pointer is at 795 and left must be 645. Merely pushing
    // the menu back inside the edge would give 650 and fail.
    EXPECT_DOUBLE_EQ(corner[0].get<double>(), vw - 5 - width);
    EXPECT_DOUBLE_EQ(corner[1].get<double>(), vh - 5 - height);
}

TEST_F(PageDownloads, MenuActions) {
    use_private_display();  // a clipboard of this test's own
    auto window = open(menu_body);
    // From here on the page's calls to these commands are collected in __calls, each as a pair of
    // command name and arguments.
    ASSERT_TRUE(record_calls(window, {"plugin:shell|open", "download_file"}));
    // The page sends its own language with each download, so the expected calls take it from the
    // webview and do not depend on the machine's locale.
    std::string language = js(window, "navigator.language");
    struct Case {
        const char* selector;
        const char* label;
        nlohmann::json calls;
    };
    // The explicit array() calls matter: nested braces holding a string and a value would
    // otherwise be read as an object with that string as its key.
    auto download = [&](const std::string& url, const std::string& name) {
        return nlohmann::json::array({nlohmann::json::array(
            {"download_file", {{"params", {{"url", url}, {"filename", name}, {"language", language}}}}})});
    };
    auto open_in_browser = [](const std::string& path) {
        return nlohmann::json::array({nlohmann::json::array({"plugin:shell|open", {{"path", path}}})});
    };
    // Relative sources must be sent as complete addresses: /text/pic.png is expected with the
    // server's origin in front. For #inbg the address comes from the parent's background.
    const Case cases[] = {
        {"#pdf", "Download File", download("https://example.com/A.PDF", "A.PDF")},
        {"#pdf", "Open in Browser", open_in_browser("https://example.com/A.PDF")},
        {"#relimg", "Download Image", download(origin + "/text/pic.png", "pic.png")},
        {"#bg", "Open in Browser", open_in_browser("https://example.com/bg.png")},
        {"#inbg", "Download Image", download("https://example.com/outer.jpg", "outer.jpg")},
        {"#vid", "Open in Browser", open_in_browser(origin + "/text/v.mp4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " " + c.label);
        // The list is cleared after the right-click and before the item is clicked, so it holds
        // only what the item itself causes.
        js(window, "__rightClick(" + js_text(c.selector) + ", 10, 10); window.__calls = []");
        // The click is dispatched as an event object, unlike a plain click(), so that the script
        // can return whether the item prevented its default action.
        auto clicked = js(window, "(() => { const e = new MouseEvent('click', { bubbles: true, cancelable: true });"
                                  "__menuItem(" +
                                      js_text(c.label) + ").dispatchEvent(e); return e.defaultPrevented; })()");
        EXPECT_EQ(clicked, true);
        // There is no waiting here: the item must have made its call by the time the click's
        // script has returned.
        EXPECT_EQ(js(window, "__calls"), c.calls);
        EXPECT_EQ(js(window, "__menuShown()"), false) << "an item hides the menu";
    }

    // Copy Address writes the address to the clipboard.
    js(window, "__rightClick('#png', 10, 10); __menuItem('Copy Address').click()");
    // The clipboard is written asynchronously, so the test polls for the text instead of reading
    // it once.
    EXPECT_TRUE(run_until(
        [] {
            // GTK returns a newly allocated string, or null when the clipboard holds no text. The
            // comparison checks for null and copies the result out before the string is freed;
            // g_free accepts null.
            gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
            bool copied = text && std::string(text) == "https://example.com/a.png";
            g_free(text);
            return copied;
        },
        3s));
}

TEST_F(PageDownloads, MenuIsDismissedByClicksAndEscape) {
    // The extra button stops its click from bubbling, which gives the last case a click that the
    // document never receives.
    auto window = open(menu_body + "<button id='own' onclick='event.stopPropagation()'>own</button>");
    struct Case {
        const char* dismiss;
        bool hidden;
    };
    const Case cases[] = {
        {"document.getElementById('plain').click()", true},
        {"document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))", true},
        {"document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))", false},
        // A click whose propagation the page stopped never reaches the document.
        {"document.getElementById('own').click()", false},
    };
    // Each case opens the menu again first, so the cases stay independent although two of them
    // leave it open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dismiss);
        js(window, "__rightClick('#bg', 10, 10)");
        ASSERT_EQ(js(window, "__menuShown()"), true);
        js(window, std::string("(() => { ") + c.dismiss + "; })()");
        // The helper reports whether the menu is shown while the table says whether it is hidden,
        // hence the negation.
        EXPECT_EQ(js(window, "__menuShown()"), !c.hidden);
        EXPECT_EQ(js(window, "document.querySelectorAll('#quab-context-menu').length"), 1) << "hidden, not removed";
    }
}

TEST_F(PageDownloads, MenuDownloadOfADataImageGoesToTheWebview) {
    auto window = open(menu_body);
    ASSERT_TRUE(record_calls(window, {"download_file"}));
    gsize size = 0;
    // The decoded size is what wait_file needs to recognise the finished file. The bytes are
    // copied with an explicit length because a PNG contains zero bytes, which would cut off a C
    // string, and then the GLib buffer is freed.
    guchar* decoded = g_base64_decode(png_base64, &size);
    std::string image(reinterpret_cast<char*>(decoded), size);
    g_free(decoded);
    js(window, "__rightClick('#img', 10, 10); __menuItem('Download Image').click()");
    // A data address has no file name, so the download gets the timestamped one, with png taken
    // from its type.
    auto name = wait_file(std::string("image-") + stamp + "\\.png", image.size());
    ASSERT_FALSE(name.empty()) << "no file among " << nlohmann::json(downloaded_files());
    EXPECT_EQ(downloaded_bytes(name), image);
    // download_file was recorded from the start, so an empty list shows that this image took the
    // other route.
    EXPECT_EQ(js(window, "__calls"), nlohmann::json::array()) << "never through the page bridge";
    EXPECT_EQ(js(window, "document.querySelectorAll('a[download]').length"), 0) << "the helper link is removed";
}

TEST_F(PageDownloads, RefusedDownloadShowsTheLocalizedNotice) {
    struct Case {
        const char* language;  // forced before the scripts' set-up; nullptr: the webview's own
        const char* label;
        const char* title;
        const char* body;
    };
    // The label tells which language the page settled on, and the same choice must then appear in
    // the notice's title and body.
    const Case cases[] = {
        {nullptr, "Download File", "Download Error", "Download failed: A.PDF"},
        {"zh-CN", "下载文件", "下载错误", "下载失败: A.PDF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Defining the property on the navigator object itself hides the built-in getter. The
        // script is placed in the head so that it runs while the page is still being parsed.
        std::string head = c.language
                               ? std::string("<script>Object.defineProperty(navigator, 'language', { get: () => '") +
                                     c.language + "' });</script>"
                               : "";
        auto window = open(menu_body, head);
        // The last list names the commands that are recorded and then rejected; the rejection's
        // text, "refused", ends the console entry checked below. The badge command is recorded
        // too, so a badge call ahead of the notice would take index 1 and fail the test.
        ASSERT_TRUE(record_calls(window, {"send_notification", "increment_dock_badge"}, {"download_file"}));
        ASSERT_TRUE(record_console(window));
        auto labels = js(window, "__rightClick('#pdf', 10, 10).labels");
        // Stopping on a wrong label gives a clear message; otherwise the lookup by label would
        // find no item to click.
        ASSERT_EQ(labels[0], c.label) << labels;
        js(window, "__menuItem(" + js_text(c.label) + ").click()");
        // The notice is sent only once the rejection has reached the page, so the test waits for
        // the second call and then relies on the order: download first, notification second.
        ASSERT_TRUE(run_until([&] { return js(window, "__calls.length").get<int>() >= 2; }, 3s))
            << js(window, "__calls");
        auto calls = js(window, "__calls");
        EXPECT_EQ(calls[0][0], "download_file");
        EXPECT_EQ(calls[0][1]["params"]["language"], js(window, "navigator.language"));
        EXPECT_EQ(calls[1],
                  nlohmann::json::array(
                      {"send_notification", {{"params", {{"title", c.title}, {"body", c.body}, {"icon", ""}}}}}));
        // Only errors are compared, so other console output does not matter, but a second error
        // would fail the test.
        EXPECT_EQ(js(window, "__console.filter((entry) => entry[0] === 'error')"),
                  nlohmann::json::array(
                      {nlohmann::json::array({"error", "Failed to download file:", "A.PDF", "refused"})}));
        // The language belongs to the page, so each case needs a window of its own. TearDown runs
        // only after the last case, so the window is closed here.
        close_all_windows();
    }
}

TEST_F(PageDownloads, ChineseMenuLabels) {
    // zh-TW must give the same labels as zh-CN in the test above. Of the three items only the
    // first depends on the kind of target, so the file, the image and the video are each checked.
    auto window =
        open(menu_body, "<script>Object.defineProperty(navigator, 'language', { get: () => 'zh-TW' });</script>");
    EXPECT_EQ(js(window, "__rightClick('#pdf', 10, 10).labels"),
              nlohmann::json::array({"下载文件", "复制地址", "浏览器打开"}));
    EXPECT_EQ(js(window, "__rightClick('#img', 10, 10).labels"),
              nlohmann::json::array({"下载图片", "复制地址", "浏览器打开"}));
    EXPECT_EQ(js(window, "__rightClick('#vid', 10, 10).labels"),
              nlohmann::json::array({"下载视频", "复制地址", "浏览器打开"}));
}

}  // namespace
}  // namespace quab_test
