/*
 * Turns the settings text into a FrameworkConfig in one pass: parse, check that the root is an
 * object, then copy out the known keys. The first problem ends the reading with an error, and
 * unknown keys are ignored. `identifier` is required, while a bundle or icon entry of an
 * unexpected shape is skipped silently.
 */
#include "platform/core/framework_config.h"

#include <nlohmann/json.hpp>

#include "platform/core/json_error.h"

namespace platform {

namespace {

Result<std::optional<std::string>> optional_text(const nlohmann::json& root, const char* key) {
    auto it = root.find(key);
    // An absent key and an explicit null both count as unset; any other type, such as `"version":
    // 2`, is an error.
    if (it == root.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return fail(std::string("`") + key + "` must be a string");
    return std::optional<std::string>{it->get<std::string>()};
}

}  // namespace

Result<FrameworkConfig> read_framework_config(std::string_view text) {
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return fail(json_error_text(e.what()));
    }
    // find on a JSON array or number gives end(), so without this check `[]` would be reported as
    // a missing identifier.
    if (!root.is_object()) return fail("the settings must be a JSON object");
    FrameworkConfig config;
    for (auto [key, field] :
         {std::pair{"productName", &config.product_name}, std::pair{"mainBinaryName", &config.main_binary_name},
          std::pair{"version", &config.version}}) {
        auto value = optional_text(root, key);
        if (!value) return fail(value.error());
        *field = std::move(*value);
    }
    auto identifier = root.find("identifier");
    if (identifier == root.end() || !identifier->is_string())
        return fail("`identifier` is required and must be a string");
    config.identifier = identifier->get<std::string>();
    if (auto bundle = root.find("bundle"); bundle != root.end() && bundle->is_object()) {
        if (auto icons = bundle->find("icon"); icons != bundle->end() && icons->is_array())
            for (const auto& icon : *icons)
                if (icon.is_string()) config.bundle_icons.push_back(icon.get<std::string>());
    }
    return config;
}

}  // namespace platform
