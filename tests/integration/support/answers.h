// Answers of page calls as invoke_each reports them, and a check of many calls against their answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/harness.h"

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

}  // namespace quab_test
