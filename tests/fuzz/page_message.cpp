// The page-bridge message decoding: any text is a message or "invalid page call".
#include "tests/fuzz/fuzz.h"
#include "platform/policy/page_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto message = platform::decode_page_message(quab_fuzz::text_of(data, size));
    if (!message) quab_fuzz::expect(message.error() == "invalid page call", "the one refusal text");
    return 0;
}
