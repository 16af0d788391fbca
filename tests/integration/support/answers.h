// Answers of page calls as invoke_each reports them, and a check of many calls against their answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/integration/support/harness.h"

namespace quab_test {

inline nlohmann::json resolved(nlohmann::json value = nullptr) { return {{"ok", true}, {"value", std::move(value)}}; }
inline nlohmann::json rejected(const std::string& text) { return {{"ok", false}, {"value", text}}; }

// Runs the calls in the window one after the other and compares each answer with the expected one.
inline void expect_answers(platform::Window& window,
                           const std::vector<std::pair<nlohmann::json, nlohmann::json>>& cases) {
    nlohmann::json calls = nlohmann::json::array();
    for (const auto& [call, expected] : cases) calls.push_back(call);
    auto answers = invoke_each(window, calls);
    ASSERT_TRUE(answers) << answers.error();
    ASSERT_EQ(answers->size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ((*answers)[i], cases[i].second) << "call " << cases[i].first.dump();
}

// The rejection of a text argument that holds a lone surrogate.
inline nlohmann::json lone_surrogate_rejected(const std::string& key, const std::string& command) {
    return rejected("invalid args `" + key + "` for command `" + command +
                    "`: invalid value: string with a lone surrogate, expected a string");
}

// Runs calls written as a script expression (invoke_each_written) and compares each answer with the expected one.
inline void expect_written_answers(platform::Window& window, const std::string& calls, const nlohmann::json& expected) {
    auto answers = invoke_each_written(window, calls);
    ASSERT_TRUE(answers) << answers.error();
    ASSERT_EQ(answers->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*answers)[i], expected[i]) << "call " << i;
}

}  // namespace quab_test
