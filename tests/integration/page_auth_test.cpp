// The sign-in detection script in real webviews: which addresses and popups count as sign-in, the
// console entry of each match, and where its globals exist.
#include <gtest/gtest.h>

#include "tests/integration/support/page_tools.h"

namespace quab_test {
namespace {

// The tests call the script's globals directly inside an opened page and compare the returned
// JSON. Nothing navigates to the listed addresses; they are passed only as strings.
class AuthDetection : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }

    // The console recorder has to be in place before any call under test, because the tests read
    // its entries from __console. Failure throws because gtest's ASSERT macros can't be used in a
    // function that returns a value.
    platform::Window open(const std::string& body = "<p>page</p>") {
        auto window = open_configured(config_for(html_page_url(server, "<!doctype html><body>" + body + "</body>")));
        if (!record_console(window)) throw std::runtime_error("no console recorder");
        return window;
    }

    // A script error becomes a string in angle brackets. It then fails the comparison with the
    // message visible, and no test has to unwrap a failed result.
    static nlohmann::json js(platform::Window& window, const std::string& script) {
        auto value = eval(window, script);
        return value ? *value : nlohmann::json("<" + value.error() + ">");
    }

    LoopbackServer server;
};

TEST_F(AuthDetection, SignInAddressesAreRecognised) {
    struct Case {
        const char* url;
        bool sign_in;
    };
    // Pairs of near misses mark the edges of the patterns: okta.com matches but notokta.com does
    // not, and /adfs/ls matches but /adfs/lsx does not. A changed pattern should keep both sides
    // of each pair.
    const Case cases[] = {
        // Identity providers.
        {"https://accounts.google.com/o/oauth2/v2/auth?client_id=1", true},
        {"https://accounts.google.de/", true},
        {"https://login.microsoftonline.com/common/oauth2/v2.0/authorize", true},
        {"https://github.com/login/oauth/authorize", true},
        {"https://github.com/settings", false},
        {"https://www.facebook.com/v19.0/dialog/oauth", true},
        {"https://www.facebook.com/dialog/share", false},  // the dialog pattern needs a segment before it
        {"https://api.twitter.com/oauth/authenticate", true},
        {"https://twitter.com/home", false},
        {"https://appleid.apple.com/", true},
        // Paths, queries and fragments.
        {"/login", true},  // relative, resolved against the page
        {"https://example.com/Account/SignIn", true},
        {"https://example.com/ServiceLogin", true},
        {"https://example.com/?next=/login", true},
        {"https://example.com/#/authorize", true},
        {"https://example.com/api/auth/callback", true},
        {"https://example.com/author", false},
        {"https://example.com/authentication", false},
        // A host name that begins with a sign-in word matches through the full address.
        {"https://login.example.com/", true},
        {"https://signin.example.org/x", true},
        {"https://logistics.example.com/", false},
        // Enterprise identity providers and single sign-on endpoints.
        {"https://dev-123.okta.com/app", true},
        {"https://okta.com/", true},
        {"https://notokta.com/", false},
        {"https://okta.com.example.net/", false},
        {"https://acme.onelogin.com/", true},
        {"https://example.com/saml/acs", true},
        {"https://example.com/saml2/ssox", true},
        {"https://example.com/x?r=/saml/acs", false},  // path patterns see the path only
        {"https://example.com/sso/oidc/start", true},
        {"https://example.com/settings/sso/providers", false},
        {"https://example.com/adfs/ls", true},
        {"https://example.com/adfs/ls/?wa=wsignin1.0", true},
        {"https://example.com/adfs/lsx", false},
        {"https://example.com/", false},
        {"http://[not a host/", false},
    };
    auto window = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Clearing the console, making both calls and reading the entries happen in one script, so
        // nothing from an earlier case is counted. Array elements are evaluated left to right, so
        // __console is read after both calls have logged.
        auto result = js(window, std::string("(() => { __console = []; return [matchesAuthUrl(") + js_text(c.url) +
                                     "), isAuthLink(" + js_text(c.url) + "), __console]; })()");
        ASSERT_TRUE(result.is_array()) << result;
        EXPECT_EQ(result[0], c.sign_in);
        EXPECT_EQ(result[1], c.sign_in);
        // An entry is the console level followed by the arguments. For "/login" the last one stays
        // "/login", not the resolved address, and two matching calls give two equal entries.
        auto entry = nlohmann::json::array({"log", "[Quab] OAuth URL detected:", c.url});
        EXPECT_EQ(result[2], c.sign_in ? nlohmann::json::array({entry, entry}) : nlohmann::json::array())
            << "one entry per matching call, with the address as given";
    }
}

TEST_F(AuthDetection, BaseAddressResolvesRelativeOnes) {
    auto window = open();
    struct Case {
        const char* call;
        bool sign_in;
    };
    // With the base ending in /oauth/, "callback" resolves to /oauth/callback and matches; with
    // /app/ it becomes /app/callback and does not. "/x" matches only through the host of its base.
    // A base that does not parse gives false even for a complete sign-in address, and an undefined
    // address gives false instead of an exception.
    const Case cases[] = {
        {"matchesAuthUrl('callback', 'https://example.com/oauth/')", true},
        {"matchesAuthUrl('callback', 'https://example.com/app/')", false},
        {"matchesAuthUrl('/x', 'https://login.example.com/')", true},
        {"matchesAuthUrl('https://example.com/login', 'not a base')", false},  // the base must parse
        {"matchesAuthUrl(undefined)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(js(window, c.call), c.sign_in);
    }
}

TEST_F(AuthDetection, PopupNamesCountWithoutTheirAddress) {
    auto window = open();
    struct Case {
        const char* url;
        const char* name;
        bool sign_in;
        int entries;
    };
    // Names are compared exactly: "login" counts, while "Login" and "oauth2 " with its trailing
    // space do not. A match by name logs nothing, hence 0 entries. "Login" with the /login address
    // still counts, but through the address, which logs 1.
    const Case cases[] = {
        {"https://example.com/", "login", true, 0},       {"https://example.com/", "AppleAuthentication", true, 0},
        {"https://example.com/", "google-auth", true, 0}, {"https://example.com/", "Login", false, 0},
        {"https://example.com/", "", false, 0},           {"https://example.com/login", "Login", true, 1},
        {"https://example.com/", "oauth2 ", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.name);
        // The result is a pair, the verdict and the number of console entries, so one comparison
        // checks both the answer and which route gave it.
        auto result = js(window, std::string("(() => { __console = []; return [isAuthPopup(") + js_text(c.url) + ", " +
                                     js_text(c.name) + "), __console.length]; })()");
        EXPECT_EQ(result, nlohmann::json::array({c.sign_in, c.entries}));
    }
}

TEST_F(AuthDetection, GlobalsExistInTopDocumentsOnly) {
    // A srcdoc frame shares the page's origin, so the test can look into its document and window
    // from outside.
    auto window = open("<iframe id='f' srcdoc='<p>inner</p>'></iframe>");
    // The frame loads separately from the page. Until its document can be read, js() returns an
    // error string, which differs from "complete" and keeps the wait going.
    ASSERT_TRUE(
        run_until([&] { return js(window, "document.getElementById('f').contentDocument.readyState") == "complete"; },
                  5s));
    EXPECT_EQ(js(window, "['matchesAuthUrl', 'isAuthLink', 'isAuthPopup'].map((name) => typeof window[name])"),
              nlohmann::json::array({"function", "function", "function"}));
    // This must be the plain string "undefined". If the frame could not be reached, the result
    // would be an error text in angle brackets and the test would fail.
    EXPECT_EQ(js(window, "typeof document.getElementById('f').contentWindow.matchesAuthUrl"), "undefined");
    // Every page script ran to its end: the later scripts' globals are there.
    EXPECT_EQ(js(window, "[typeof hasImmersiveHeader, typeof isDownloadableFile, typeof quabToast]"),
              nlohmann::json::array({"function", "function", "function"}));
}

}  // namespace
}  // namespace quab_test
