// The accelerator reader: any text is a shortcut or a refusal; a shortcut reads back from its description.
#include "src/app/shortcut.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto shortcut = quab::parse_shortcut(quab_fuzz::text_of(data, size));
    if (!shortcut) return 0;
    auto again = quab::parse_shortcut(platform::describe(*shortcut));
    quab_fuzz::expect(again && *again == *shortcut, "a shortcut reads back from its description");
    return 0;
}
