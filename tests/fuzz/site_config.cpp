// The site configuration reader: any text is read or refused with a position, never a crash.
#include "src/app/config.h"
#include "tests/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto config = quab::read_quab_config(quab_fuzz::text_of(data, size));
    if (!config) quab_fuzz::expect(!config.error().text().empty(), "a refusal names its cause");
    return 0;
}
