// The one argument reader over any JSON argument object, with the records of both callers.
#include <nlohmann/json.hpp>

#include "platform/policy/json_text.h"
#include "platform/policy/page_message.h"
#include "platform/services/notifications.h"
#include "src/app/invoke/params.h"
#include "tests/fuzz/fuzz.h"

namespace {

// Reads one key as T and checks only failures: a value that converts is accepted as it is, while
// an error must start with the expected prefix and hold no lone surrogate.
template <class T>
void read_each(const nlohmann::json& args, std::string_view key) {
    auto value = platform::read_arg<T>(args, "command", key);
    if (value) return;
    quab_fuzz::expect(value.error().rfind("invalid args `", 0) == 0, "an argument failure");
    quab_fuzz::expect(!platform::has_lone_surrogate(value.error()), "a found text shown without its lone surrogate");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Read as the bridge reads a page call, lone surrogates kept.
    auto args = platform::read_page_json(quab_fuzz::text_of(data, size));
    // Input that cannot be read as page JSON ends the run without counting as a failure.
    if (!args) return 0;
    // Every key is read as every type, so one value meets both matching and mismatching readers.
    for (std::string_view key : {"params", "percent", "mode", "count", "label", "path", "options", "paths", "x"}) {
        read_each<std::string>(*args, key);
        read_each<bool>(*args, key);
        read_each<double>(*args, key);
        read_each<std::int64_t>(*args, key);
        read_each<std::vector<std::string>>(*args, key);
        read_each<std::optional<std::int64_t>>(*args, key);
        read_each<std::optional<std::string>>(*args, key);
        read_each<quab::DownloadFileParams>(*args, key);
        read_each<quab::NotificationParams>(*args, key);
        read_each<platform::NotificationOptions>(*args, key);
    }
    // Only an object has named members to walk. The result is discarded: this pass just runs
    // `unexpected` over each value, whatever its key.
    if (args->is_object())
        for (const auto& [key, value] : args->items()) (void)platform::unexpected(value);
    return 0;
}
