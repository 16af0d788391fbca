// The grant decision: the program's own grant table asked about any command, label and page, and
// label and URL patterns of any text. Input lines: command, label, page URL ("local" for the
// program's own content), label pattern, URL pattern.
#include "context/grant_table.h"
#include "tests/fuzz/fuzz.h"
#include "platform/policy/acl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::CommandAuthority authority = quab::make_command_authority();
    auto in = quab_fuzz::fields(quab_fuzz::text_of(data, size), 5);
    platform::CallOrigin origin;
    origin.local = in[2] == "local";
    if (auto page = platform::parse_url(in[2]); page && !origin.local) origin.page = *page;
    auto granted = platform::check_command(authority, in[0], in[1], in[1], origin);
    if (!granted) quab_fuzz::expect(granted.error() == platform::acl_refusal(in[0]), "a refusal is the ACL's text");
    if (auto label = platform::LabelPattern::compile(in[3])) (void)label->matches(in[1]);
    if (auto pattern = platform::UrlPattern::compile(in[4]); pattern && origin.page)
        (void)pattern->matches(*origin.page);
    return 0;
}
