#include "platform/policy/shell_scope.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellScope, OpensOnlyMailTelAndWebAddresses) {
    const char* allowed[] = {
        "https://example.com/path?q=1#frag",
        "http://127.0.0.1:8080/",
        "mailto:someone@example.com",
        "tel:5551234",
        "https://a_b",
        "https://x.y/a;b$c&d|e`f'g\"h",
    };
    for (const char* address : allowed) EXPECT_TRUE(platform::check_shell_open(address)) << address;

    const char* refused[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "quab://localhost/index.html",
        "ftp://example.com/x",
        "vscode://open",
        "https://a b",
        "https://a\tb",
        "https://a\nb",
        "-x",
        "--help https://a.b",
        " https://a.b",
        "https://a.b ",
        "HTTPS://A.B",
        "mailto:",
        "mailto:@x",
        "https://",
        "https://.x",
        "tel:",
        "https://a",
        "",
        "https://a\302\240b",
        "https://a\177b",
        "data:text/html,hi",
    };
    for (const char* address : refused) EXPECT_FALSE(platform::check_shell_open(address)) << address;

    auto refusal = platform::check_shell_open("file:///etc/passwd");
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error(),
              "Not allowed to open \"file:///etc/passwd\": the address must match "
              "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+ and hold only printable ASCII characters, "
              "no white space");
}

// Decided in one pass: a length that a backtracking matcher would recurse over is no different.
TEST(ShellScope, LongAddressesAreDecidedLikeShortOnes) {
    const std::string run(100000, 'a');
    struct Case {
        std::string address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://" + run, true},
        {"mailto:" + run + "@x.y", true},
        {"tel:1" + std::string(100000, '2'), true},
        {"https://" + std::string(100000, '/'), false},
        {"https://" + run + " ", false},
        {"ftp://" + run, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bool(platform::check_shell_open(c.address)), c.allowed) << c.address.substr(0, 12);
}

}  // namespace
