// File-name cleaning and the free-name choice. The first input byte says how many candidates are
// taken (0xFF: more than the search tries); the rest is the requested name.
#include <string>

#include "tests/fuzz/fuzz.h"
#include "platform/files/free_name.h"
#include "src/util/file_names.h"

namespace {

int taken_count = 0;
int asked = 0;

bool first_ones_taken(const std::string&) { return asked++ < taken_count; }

bool holds_control(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = name[i];
        if (c < 0x20) return true;
        // U+202A-U+202E and U+2066-U+2069 in UTF-8.
        if (c == 0xE2 && i + 2 < name.size()) {
            unsigned char b = name[i + 1], d = name[i + 2];
            if ((b == 0x80 && d >= 0xAA && d <= 0xAE) || (b == 0x81 && d >= 0xA6 && d <= 0xA9)) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view requested = quab_fuzz::text_of(data + 1, size - 1);
    std::string name = quab::sanitize_file_name(requested);
    quab_fuzz::expect(!name.empty() && name != "." && name != "..", "a name of a file");
    quab_fuzz::expect(name.find_first_of("/\\") == std::string::npos, "one path component");
    quab_fuzz::expect(!holds_control(name), "no control characters");

    const std::string directory = "/downloads/";
    // Most runs take a few names; 0xFF takes more than the search may try.
    taken_count = data[0] == 0xFF ? platform::max_name_candidates + 5 : data[0];
    asked = 0;
    std::string chosen = platform::first_free_name(directory + name, quab::next_download_path, first_ones_taken);
    quab_fuzz::expect(chosen.rfind(directory, 0) == 0, "chosen in the same directory");
    quab_fuzz::expect(chosen.find('/', directory.size()) == std::string::npos, "a name, no deeper path");
    quab_fuzz::expect(asked <= platform::max_name_candidates, "a bounded search");
    return 0;
}
