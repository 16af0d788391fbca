/*
 * Checks the rules that read environment variables at start-up and adjust GDK_BACKEND and two
 * WebKit variables. Two small predicates, "set and not blank" and "false-like", are tested first,
 * since the cases of the two rules turn on the same distinctions. The rules run against a map that
 * stands in for the process environment, so their cases touch no real variable and can compare
 * everything left afterwards. The last test repeats a few cases on the real process environment,
 * saving the variables first and restoring them in TearDown.
 */
#include "src/env_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "src/util/text.h"

namespace {

using Vars = std::map<std::string, std::string>;

// An environment in a map; like the process's, a value that is not UTF-8 reads as unset.
class MapEnvironment : public quab::Environment {
public:
    explicit MapEnvironment(Vars vars) : vars(std::move(vars)) {}
    // Hides an invalid value without removing it, so a rule sees "unset" while the map still holds
    // the raw bytes for the tests to compare.
    std::optional<std::string> get(const char* name) const override {
        auto it = vars.find(name);
        if (it == vars.end() || !quab::is_valid_utf8(it->second)) return std::nullopt;
        return it->second;
    }
    void set(const char* name, const std::string& value) override { vars[name] = value; }
    void unset(const char* name) override { vars.erase(name); }
    // Public so that a test can compare the raw contents, including values that get() reports as
    // unset.
    Vars vars;
};

// Turns a map into text for failure messages; the brackets make empty and blank values visible.
std::string describe(const Vars& vars) {
    std::string out;
    for (const auto& [k, v] : vars) out += k + "=[" + v + "] ";
    return out;
}

TEST(EnvRules, SetAndNonblank) {
    struct Case {
        std::optional<std::string> value;
        bool expected;
    };
    // Unset, empty and all-blank values give the same answer. Blank covers Unicode white space
    // such as U+00A0, U+3000 and U+2028, while blanks around other text, as in " :0 ", do not
    // matter.
    const Case cases[] = {
        {std::nullopt, false}, {"", false},    {" \t\n", false}, {"\u00a0\u3000\u2028", false},
        {"x", true},           {" :0 ", true}, {"\u200b", true},  // zero-width space is not white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(quab::is_set_and_nonblank(c.value), c.expected) << c.value.value_or("<unset>");
}

TEST(EnvRules, FalseLike) {
    struct Case {
        const char* value;
        bool expected;
    };
    // A value is trimmed, its A-Z are lowered, and the whole of it must then equal one of six
    // words: "  OFF  " becomes "off" and matches. Blanks inside stay, so "n o" fails, and so do
    // longer words such as "falsey". A blank value is not false-like, which lets the WebKit rule
    // tell "switched off" from "not given".
    const Case cases[] = {
        {"0", true},
        {"false", true},
        {"off", true},
        {"no", true},
        {"native", true},
        {"disabled", true},
        {"  OFF  ", true},
        {"False", true},
        {"\tNo\n", true},
        {"\u00a0native\u3000", true},
        {"DISABLED", true},
        {"1", false},
        {"yes", false},
        {"on", false},
        {"falsey", false},
        {"f", false},
        {"", false},
        {"   ", false},
        {"n o", false},
        {"00", false},
        {"\u200boff", false},           // not white space, so not trimmed
        {"\uff4f\uff46\uff46", false},  // full-width letters are not ASCII
        {"NAT\u0130VE", false},         // only A-Z are lowered
    };
    for (const auto& c : cases) EXPECT_EQ(quab::is_false_like(c.value), c.expected) << "[" << c.value << "]";
}

TEST(EnvRules, DisplayRuleSelectsWaylandOnlyWithoutAnXDisplay) {
    struct Case {
        Vars before;
        // GDK_BACKEND as it should read after the rule; nullopt when it should be unset.
        std::optional<std::string> backend;
    };
    // "wayland" is chosen when WAYLAND_DISPLAY is non-blank and both DISPLAY and GDK_BACKEND are
    // unset, blank or unreadable. A blank GDK_BACKEND is overwritten, a non-blank one such as
    // "x11" stays.
    const Case cases[] = {
        {{{"DISPLAY", ":0"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, "wayland"},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"GDK_BACKEND", "  "}}, "wayland"},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"GDK_BACKEND", ""}}, "wayland"},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", " "}}, "wayland"},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", "\xff"}}, "wayland"},  // not UTF-8: unset
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"GDK_BACKEND", "x11"}}, "x11"},
        {{{"WAYLAND_DISPLAY", " \t"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "\xfe"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        MapEnvironment env(c.before);
        // Taken from the raw map, so a blank GDK_BACKEND counts as a value that differs from
        // "wayland" and the rule must report a change. With "x11" before and after, the two are
        // equal and it must return false.
        auto given = c.before.count("GDK_BACKEND") ? std::optional(c.before.at("GDK_BACKEND")) : std::nullopt;
        EXPECT_EQ(quab::apply_display_rule(env), c.backend != given) << describe(c.before);  // says when it chose
        EXPECT_EQ(env.get("GDK_BACKEND"), c.backend) << describe(c.before);
        // Built from the starting map plus the expected backend. Comparing whole maps also catches
        // a write to DISPLAY or WAYLAND_DISPLAY, even where the value is one that get() would
        // hide.
        Vars expected = c.before;
        if (c.backend) expected["GDK_BACKEND"] = *c.backend;
        EXPECT_EQ(env.vars, expected) << describe(c.before);  // nothing else is touched
    }
}

TEST(EnvRules, WebKitRule) {
    const std::optional<std::string> one = "1";
    const std::optional<std::string> unset;
    struct Case {
        const char* name;
        Vars before;
        // What get() should return for the DMABUF variable after the rule, nullopt for unset; the
        // next field is the same for the compositing variable.
        std::optional<std::string> dmabuf;
        std::optional<std::string> compositing;
    };
    // Three outcomes are told apart. A false-like safe mode removes both variables, even ones the
    // user set. Any other non-blank safe mode, or no sign of niri, writes "1" where a variable is
    // unset. With safe mode unset or blank and niri found, both are left as they are, so a user's
    // "0" survives there. Niri is found by a non-blank NIRI_SOCKET or by a whole piece of a
    // desktop variable, split at colon, semicolon, comma or space: "gnome, niri" matches,
    // "niri-session" and "\tniri" do not.
    const Case cases[] = {
        {"plain X11 session", {{"DISPLAY", ":0"}}, one, one},
        {"nothing set", {}, one, one},
        // safe mode switched off
        {"OFF with blanks", {{"QUAB_LINUX_WEBKIT_SAFE_MODE", "  OFF "}}, unset, unset},
        {"False",
         {{"QUAB_LINUX_WEBKIT_SAFE_MODE", "False"},
          {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
         unset,
         unset},
        {"0 removes what the user set",
         {{"QUAB_LINUX_WEBKIT_SAFE_MODE", "0"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "yes"}},
         unset,
         unset},
        {"off on niri", {{"QUAB_LINUX_WEBKIT_SAFE_MODE", "off"}, {"NIRI_SOCKET", "/run/niri.sock"}}, unset, unset},
        // safe mode asked for: the desktop is not looked at
        {"1 on niri", {{"QUAB_LINUX_WEBKIT_SAFE_MODE", "1"}, {"NIRI_SOCKET", "/run/niri.sock"}}, one, one},
        {"yes on niri", {{"QUAB_LINUX_WEBKIT_SAFE_MODE", "yes"}, {"XDG_CURRENT_DESKTOP", "niri"}}, one, one},
        {"on", {{"QUAB_LINUX_WEBKIT_SAFE_MODE", "on"}}, one, one},
        {"begins with false", {{"QUAB_LINUX_WEBKIT_SAFE_MODE", "falsey"}, {"XDG_CURRENT_DESKTOP", "niri"}}, one, one},
        // safe mode unset or blank: the desktop decides
        {"blank safe mode on niri",
         {{"QUAB_LINUX_WEBKIT_SAFE_MODE", " \t"}, {"XDG_CURRENT_DESKTOP", "niri"}},
         unset,
         unset},
        {"safe mode not UTF-8 on niri", {{"QUAB_LINUX_WEBKIT_SAFE_MODE", "of\xff"}, {"NIRI_SOCKET", "s"}}, unset, unset},
        {"niri socket", {{"NIRI_SOCKET", "/run/user/1000/niri.sock"}}, unset, unset},
        {"blank niri socket", {{"NIRI_SOCKET", "  "}}, one, one},
        {"blank niri socket, niri desktop", {{"NIRI_SOCKET", "  "}, {"DESKTOP_SESSION", "niri"}}, unset, unset},
        {"niri in capitals", {{"XDG_CURRENT_DESKTOP", "NiRi"}}, unset, unset},
        {"niri after a colon", {{"XDG_CURRENT_DESKTOP", "GNOME:niri"}}, unset, unset},
        {"niri after a semicolon", {{"XDG_SESSION_DESKTOP", "sway;NIRI"}}, unset, unset},
        {"niri after a comma and a space", {{"DESKTOP_SESSION", "gnome, niri"}}, unset, unset},
        {"niri after a space", {{"XDG_CURRENT_DESKTOP", "KDE niri"}}, unset, unset},
        {"niri between empty pieces", {{"XDG_CURRENT_DESKTOP", "::niri;;"}}, unset, unset},
        {"niri in the last variable only",
         {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"XDG_SESSION_DESKTOP", "gnome"}, {"DESKTOP_SESSION", "niri"}},
         unset,
         unset},
        {"longer name", {{"XDG_CURRENT_DESKTOP", "niri-session"}}, one, one},
        {"name containing niri", {{"XDG_CURRENT_DESKTOP", "xniri"}}, one, one},
        {"niri after a tab", {{"XDG_CURRENT_DESKTOP", "\tniri"}}, one, one},
        {"niri before a tab", {{"XDG_CURRENT_DESKTOP", "GNOME:niri\t"}}, one, one},
        {"niri before a no-break space", {{"XDG_CURRENT_DESKTOP", "niri\u00a0"}}, one, one},
        {"niri not UTF-8", {{"XDG_CURRENT_DESKTOP", "niri:\xff"}}, one, one},
        {"GNOME", {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, one, one},
        // a value the user gave is kept
        {"dmabuf 0 kept", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, "0", one},
        {"empty compositing kept", {{"WEBKIT_DISABLE_COMPOSITING_MODE", ""}}, one, ""},
        {"not UTF-8 counts as unset", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "\xff"}}, one, one},
        {"kept on niri too", {{"NIRI_SOCKET", "s"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, "0", unset},
    };
    for (const auto& c : cases) {
        // Names the row in each failure below, so the checks need no message of their own.
        SCOPED_TRACE(c.name);
        MapEnvironment env(c.before);
        quab::apply_webkit_rule(env);
        EXPECT_EQ(env.get("WEBKIT_DISABLE_DMABUF_RENDERER"), c.dmabuf);
        EXPECT_EQ(env.get("WEBKIT_DISABLE_COMPOSITING_MODE"), c.compositing);
        // The two variables were checked above, so they are dropped from copies of both maps;
        // whatever remains must be identical, raw bytes included.
        Vars others = env.vars;
        Vars before = c.before;
        for (Vars* vars : {&others, &before}) {
            vars->erase("WEBKIT_DISABLE_DMABUF_RENDERER");
            vars->erase("WEBKIT_DISABLE_COMPOSITING_MODE");
        }
        EXPECT_EQ(others, before);  // the rule writes only its two variables
    }
}

// Sets process variables for one test and puts back what was there.
class ProcessEnvironmentTest : public ::testing::Test {
protected:
    // Call this before the first change to a variable. The value is copied into a string because a
    // later setenv or unsetenv may invalidate the pointer from getenv. An empty value is kept
    // apart from an unset one.
    void save(const char* name) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Runs after a failed assertion as well, so one failing test does not leak its variables into
    // the next. A name that was unset is removed again rather than set to empty.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ProcessEnvironmentTest, ReadsWritesAndTreatsNonUtf8AsUnset) {
    // Covers every variable the test writes and the ones the WebKit rule reads, since the machine
    // may have real values for them.
    for (const char* name : {"QUAB_TEST_ENV_VALUE", "QUAB_LINUX_WEBKIT_SAFE_MODE", "NIRI_SOCKET", "XDG_CURRENT_DESKTOP",
                             "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "WEBKIT_DISABLE_DMABUF_RENDERER",
                             "WEBKIT_DISABLE_COMPOSITING_MODE"})
        save(name);
    quab::Environment& env = quab::process_environment();

    env.set("QUAB_TEST_ENV_VALUE", "h\u00e9");
    EXPECT_EQ(env.get("QUAB_TEST_ENV_VALUE"), std::optional<std::string>("h\u00e9"));
    ::setenv("QUAB_TEST_ENV_VALUE", "\xff\xfe", 1);
    EXPECT_EQ(env.get("QUAB_TEST_ENV_VALUE"), std::nullopt);
    env.unset("QUAB_TEST_ENV_VALUE");
    EXPECT_EQ(std::getenv("QUAB_TEST_ENV_VALUE"), nullptr);

    // A byte value that is not UTF-8 is replaced, an empty one is kept.
    for (const char* name : {"QUAB_LINUX_WEBKIT_SAFE_MODE", "NIRI_SOCKET", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                             "DESKTOP_SESSION"})
        ::unsetenv(name);
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "\xc0", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "", 1);
    // Safe mode and the desktop variables are cleared above so that the rule fills in defaults. On
    // a machine running niri it would otherwise leave the "\xc0" in place and the next check would
    // fail.
    quab::apply_webkit_rule(env);
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "");

    ::setenv("QUAB_LINUX_WEBKIT_SAFE_MODE", "native", 1);
    // "native" is false-like, so both variables go: the "1" written by the previous call and the
    // empty value that call had kept.
    quab::apply_webkit_rule(env);
    EXPECT_EQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), nullptr);
    EXPECT_EQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), nullptr);
}

}  // namespace
