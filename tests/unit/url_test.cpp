#include "platform/url.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseUrl, ReadsComponentsAndSerializes) {
    struct Case {
        const char* input;
        const char* text;
        const char* scheme;
        const char* host;
        std::optional<int> port;
        const char* path;
        const char* query;
        const char* fragment;
    };
    const Case cases[] = {
        {"https://Example.COM/a/./b/../c?x=1#f", "https://example.com/a/c?x=1#f", "https", "example.com", {}, "/a/c",
         "x=1", "f"},
        {"HTTP://a.b", "http://a.b/", "http", "a.b", {}, "/", "", ""},
        // Default ports go, others stay.
        {"https://example.com:443/", "https://example.com/", "https", "example.com", {}, "/", "", ""},
        {"https://example.com:8443/x", "https://example.com:8443/x", "https", "example.com", 8443, "/x", "", ""},
        {"http://a.b:80/", "http://a.b/", "http", "a.b", {}, "/", "", ""},
        {"http://a.b:443/", "http://a.b:443/", "http", "a.b", 443, "/", "", ""},
        {"ws://h.x:80/s", "ws://h.x/s", "ws", "h.x", {}, "/s", "", ""},
        {"wss://h.x:443", "wss://h.x/", "wss", "h.x", {}, "/", "", ""},
        {"ftp://h.x:21/f", "ftp://h.x/f", "ftp", "h.x", {}, "/f", "", ""},
        {"https://user:pw@a.b/", "https://user:pw@a.b/", "https", "a.b", {}, "/", "", ""},
        {"https://[::1]:8080/", "https://[::1]:8080/", "https", "[::1]", 8080, "/", "", ""},
        {"https://ex%41mple.com/", "https://example.com/", "https", "example.com", {}, "/", "", ""},
        {"https://b\xC3\xBC" "cher.de/", "https://xn--bcher-kva.de/", "https", "xn--bcher-kva.de", {}, "/", "", ""},
        // Blanks and controls around the text go; tabs and newlines inside go.
        {" \x01https://a.b/x\n\ty \t", "https://a.b/xy", "https", "a.b", {}, "/xy", "", ""},
        {"https:\\\\a.b\\c?d\\e", "https://a.b/c?d\\e", "https", "a.b", {}, "/c", "d\\e", ""},
        {"https:a.b/c", "https://a.b/c", "https", "a.b", {}, "/c", "", ""},
        {"https://a.b/p q?x y#z w", "https://a.b/p%20q?x%20y#z%20w", "https", "a.b", {}, "/p%20q", "x%20y", "z%20w"},
        {"https://a.b/p\xC3\xA4", "https://a.b/p%C3%A4", "https", "a.b", {}, "/p%C3%A4", "", ""},
        {"https://a.b/?#", "https://a.b/?#", "https", "a.b", {}, "/", "", ""},
        {"file:///tmp/x", "file:///tmp/x", "file", "", {}, "/tmp/x", "", ""},
        {"mailto:x@y.z", "mailto:x@y.z", "mailto", "", {}, "x@y.z", "", ""},
        {"blob:https://a.b/uuid", "blob:https://a.b/uuid", "blob", "", {}, "https://a.b/uuid", "", ""},
        {"data:text/plain,hi", "data:text/plain,hi", "data", "", {}, "text/plain,hi", "", ""},
    };
    for (const auto& c : cases) {
        auto url = platform::parse_url(c.input);
        ASSERT_TRUE(url) << c.input << ": " << url.error();
        EXPECT_EQ(url->text, c.text) << c.input;
        EXPECT_EQ(url->scheme, c.scheme) << c.input;
        EXPECT_EQ(url->host, c.host) << c.input;
        EXPECT_EQ(url->port, c.port) << c.input;
        EXPECT_EQ(url->path, c.path) << c.input;
        EXPECT_EQ(url->query, c.query) << c.input;
        EXPECT_EQ(url->fragment, c.fragment) << c.input;
    }
}

TEST(ParseUrl, RefusesWhatIsNotAnAbsoluteUrl) {
    struct Case { const char* input; const char* error; };
    const Case cases[] = {
        {"example.com/path", "relative URL without a base"},
        {"/just/path", "relative URL without a base"},
        {"", "relative URL without a base"},
        {"1http://x", "relative URL without a base"},
        {"://a.b", "relative URL without a base"},
        {"https://a.b:99999/", "invalid port number"},
        {"https://a.b:abc/", "invalid port number"},
        {"https://", "empty host"},
        {"http://:80/", "empty host"},
        {"https://a b.com/", "invalid domain character"},
        {"https://a%20b.com/", "invalid domain character"},
        {"https://a<b.com/", "invalid domain character"},
        {"https://[::1/", "invalid IPv6 address"},
    };
    for (const auto& c : cases) {
        auto url = platform::parse_url(c.input);
        ASSERT_FALSE(url) << c.input << " gave " << url->text;
        EXPECT_EQ(url.error(), c.error) << c.input;
    }
}

}  // namespace
