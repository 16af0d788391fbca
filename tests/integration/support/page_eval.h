// Values of scripts in a test's page, read one after another: a failed one fails the test.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/integration/support/harness.h"

namespace quab_test {

// The value of a script in the page; a failure fails the test and gives null.
inline nlohmann::json js(platform::Window& window, const std::string& script) {
    auto value = eval(window, script);
    EXPECT_TRUE(value) << script << ": " << value.error();
    return value ? *value : nlohmann::json();
}

// The value of an async function body run in the page; a failure fails the test and gives null.
inline nlohmann::json js_async(platform::Window& window, const std::string& body) {
    auto value = run_async(window, body);
    EXPECT_TRUE(value) << body << ": " << value.error();
    return value ? *value : nlohmann::json();
}

}  // namespace quab_test
