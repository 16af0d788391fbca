// URL parsing: whatever parses, its serialization parses back to the same URL.
#include "tests/fuzz/fuzz.h"
#include "platform/policy/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto url = platform::parse_url(quab_fuzz::text_of(data, size));
    if (!url) return 0;
    auto again = platform::parse_url(url->text);
    quab_fuzz::expect(bool(again), "the serialization parses");
    quab_fuzz::expect(again->text == url->text, "the serialization reads back as itself");
    quab_fuzz::expect(again->scheme == url->scheme && again->host == url->host && again->port == url->port &&
                          again->path == url->path && again->query == url->query && again->fragment == url->fragment,
                      "the serialization reads back as the same components");
    // Spaces stay in opaque paths; everything else outside printable ASCII is escaped.
    for (unsigned char c : url->text) quab_fuzz::expect(c >= 0x20 && c < 0x7F, "the serialization is ASCII text");
    return 0;
}
