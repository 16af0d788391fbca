#include "platform/policy/url.h"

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
        {"https://Example.COM/a/./b/../c?x=1#f",
         "https://example.com/a/c?x=1#f",
         "https",
         "example.com",
         {},
         "/a/c",
         "x=1",
         "f"},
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
        {"https://b\xC3\xBC"
         "cher.de/",
         "https://xn--bcher-kva.de/",
         "https",
         "xn--bcher-kva.de",
         {},
         "/",
         "",
         ""},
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
        // A host holds what is no forbidden code point; the serialization reads back as the same host.
        {"https://a.b%3B/", "https://a.b;/", "https", "a.b;", {}, "/", "", ""},
        {"foo://a%b{}/c", "foo://a%b{}/c", "foo", "a%b{}", {}, "/c", "", ""},
        // A path that begins with an empty segment, without a host, keeps the "/." that stops it reading as one.
        {"foo:/c/..//evil.com/x", "foo:/.//evil.com/x", "foo", "", {}, "//evil.com/x", "", ""},
        {"foo:/.//", "foo:/.//", "foo", "", {}, "//", "", ""},
        {"file:S:6", "file:///S:6", "file", "", {}, "/S:6", "", ""},
        {"file://C|/x/../..", "file:///C:/", "file", "", {}, "/C:/", "", ""},
        {"file://localhost/x", "file:///x", "file", "", {}, "/x", "", ""},
        // IPv4 in any of its forms becomes dotted decimal; IPv6 is compressed.
        {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", {}, "/", "", ""},
        {"http://2130706433/", "http://127.0.0.1/", "http", "127.0.0.1", {}, "/", "", ""},
        {"http://0177.0.0.01./", "http://127.0.0.1/", "http", "127.0.0.1", {}, "/", "", ""},
        {"http://%30x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", {}, "/", "", ""},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/", "http", "[::1]", {}, "/", "", ""},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/", "http", "[1:0:0:2::3]", {}, "/", "", ""},
        {"http://[::FFFF:127.0.0.1]/", "http://[::ffff:7f00:1]/", "http", "[::ffff:7f00:1]", {}, "/", "", ""},
        {"https://u@v:p:q@a.b/", "https://u%40v:p%3Aq@a.b/", "https", "a.b", {}, "/", "", ""},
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
    struct Case {
        const char* input;
        const char* error;
    };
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
        {"https://[1::2::3]/", "invalid IPv6 address"},
        {"https://[::1.2.3]/", "invalid IPv6 address"},
        {"https://a^b/", "invalid domain character"},
        {"https://a%5Eb/", "invalid domain character"},
        {"https://a%00b/", "invalid domain character"},
        {"https://a%25b/", "invalid domain character"},
        {"foo://a^b/", "invalid domain character"},
        {"foo://a|b/", "invalid domain character"},
        {"https://a%FFb/", "invalid international domain name"},
        {"http://1.2.3.4.5/", "invalid IPv4 address"},
        {"http://256.0.0.1/", "invalid IPv4 address"},
        {"http://1.2.3.256/", "invalid IPv4 address"},
        {"http://4294967296/", "invalid IPv4 address"},
        {"http://a.1/", "invalid IPv4 address"},
        {"http://09.1/", "invalid IPv4 address"},
        {"foo://u@/", "empty host"},
        {"foo://:1/", "empty host"},
        {"https://u@/", "empty host"},
    };
    for (const auto& c : cases) {
        auto url = platform::parse_url(c.input);
        ASSERT_FALSE(url) << c.input << " gave " << url->text;
        EXPECT_EQ(url.error(), c.error) << c.input;
    }
}

// What a URL serializes to reads back as the same URL, for the forms that once read back as another.
TEST(ParseUrl, SerializationReadsBackAsTheSameUrl) {
    const char* inputs[] = {
        "https://a.b%3B/",
        "foo:/c/..//evil.com/x",
        "file:S:6",
        "http://0x7f.1/",
        "foo:/.//",
        "foo://h",
        "foo:",
        "foo:/",
        "file:////x",
        "file:///C|/..",
        "https://h/%2e%2E/a/%2e/b?%2e#%2e",
        "foo:a b?c d#e f",
        "foo://[::1]:0/x",
        "http://h:0080",
        "https://h/a\\b/../c",
        "foo:/a/../../b\\..\\c",
        "https://x/\x01\x7F\x80",
        "foo://\x01h/",
        "sc:\\x/..",
        "mailto:x@y",
        "https://@a@b@c/",
    };
    for (const char* input : inputs) {
        auto url = platform::parse_url(input);
        ASSERT_TRUE(url) << input << ": " << url.error();
        auto again = platform::parse_url(url->text);
        ASSERT_TRUE(again) << input << " gave " << url->text << ": " << again.error();
        EXPECT_EQ(again->text, url->text) << input;
        EXPECT_EQ(again->host, url->host) << input;
        EXPECT_EQ(again->port, url->port) << input;
        EXPECT_EQ(again->path, url->path) << input;
        EXPECT_EQ(again->query, url->query) << input;
        EXPECT_EQ(again->fragment, url->fragment) << input;
    }
}

}  // namespace
