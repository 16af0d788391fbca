// The page-call and service argument readers over any JSON argument object.
#include <nlohmann/json.hpp>

#include "src/app/invoke/params.h"
#include "tests/fuzz/fuzz.h"
#include "platform/services/service_args.h"

namespace {

template <class T>
void read_each(const nlohmann::json& args, std::string_view key) {
    auto value = quab::read_arg<T>(args, "command", key);
    if (!value) quab_fuzz::expect(value.error().rfind("invalid args `", 0) == 0, "a program argument failure");
}

template <class R>
void expect_service_failure(const R& result) {
    if (!result) quab_fuzz::expect(result.error().rfind("invalid args `", 0) == 0, "a service argument failure");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto args = nlohmann::json::parse(quab_fuzz::text_of(data, size), nullptr, false);
    if (args.is_discarded()) return 0;
    for (std::string_view key : {"params", "percent", "mode", "count", "label", "path", "options", "urls", "x"}) {
        read_each<std::string>(args, key);
        read_each<double>(args, key);
        read_each<std::int64_t>(args, key);
        read_each<std::optional<std::int64_t>>(args, key);
        read_each<std::optional<std::string>>(args, key);
        read_each<quab::DownloadFileParams>(args, key);
        read_each<quab::NotificationParams>(args, key);
        expect_service_failure(platform::text_arg(args, "command", key));
        expect_service_failure(platform::optional_text_arg(args, "command", key));
        expect_service_failure(platform::bool_arg(args, "command", key));
        expect_service_failure(platform::text_list_arg(args, "command", key));
        expect_service_failure(platform::text_record_arg(args, "command", key, "Options",
                                                         {{"title", true}, {"body", false}, {"icon", false}}));
    }
    if (args.is_object())
        for (const auto& [key, value] : args.items()) (void)platform::describe_json(value);
    return 0;
}
