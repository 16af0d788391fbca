#include "platform/policy/acl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "context/grant_table.h"

namespace {

using platform::CallOrigin;
using platform::CommandAuthority;

CallOrigin local() { return {true, std::nullopt}; }

CallOrigin page(const char* address) {
    auto url = platform::parse_url(address);
    EXPECT_TRUE(url) << address;
    return {false, url ? std::optional(*url) : std::nullopt};
}

TEST(LabelPattern, MatchesShellWildcards) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    const Case cases[] = {
        {"quab", "quab", true},
        {"quab", "Quab", false},
        {"quab", "quab-1", false},
        {"quab", "qua", false},
        {"quab", "", false},
        {"quab-*", "quab-1", true},
        {"quab-*", "quab-", true},
        {"quab-*", "quab", false},
        {"*", "", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*-*", "quab-12", true},
        {"quab-?", "quab-1", true},
        {"quab-?", "quab-12", false},
        {"quab-?", "quab-", false},
        {"?", "\xC3\xA9", true},
        {"quab-[0-9]", "quab-7", true},
        {"quab-[0-9]", "quab-x", false},
        {"quab-[!0-9]", "quab-7", false},
        {"quab-[!0-9]", "quab-x", true},
        {"[]]", "]", true},
        {"[a-]", "-", true},
        {"[*]", "*", true},
        {"[*]", "x", false},
    };
    for (const auto& c : cases) {
        auto pattern = platform::LabelPattern::compile(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
    }
    EXPECT_FALSE(platform::LabelPattern::compile("quab-[0-9"));
    EXPECT_FALSE(platform::LabelPattern::compile("["));
}

TEST(UrlPattern, SecurePagesPatternNeedsHttpsDottedHostAndDefaultPort) {
    auto pattern = platform::UrlPattern::compile("https://*.*");
    ASSERT_TRUE(pattern) << pattern.error();
    struct Case {
        const char* address;
        bool matches;
    };
    const Case cases[] = {
        {"https://app.example.com", true},
        {"https://app.example.com/deep/path?q=1#frag", true},
        {"https://app.example.com:443/", true},
        {"https://user:secret@app.example.com/", true},
        {"https://1.2.3.4/", true},
        {"https://a.", true},
        {"https://app.example.com:8443/", false},
        {"http://app.example.com/", false},
        {"wss://app.example.com/", false},
        {"https://localhost/", false},
        {"https://[::1]/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pattern->matches(*platform::parse_url(c.address)), c.matches) << c.address;
}

TEST(UrlPattern, ComponentsGivenInThePattern) {
    struct Case {
        const char* pattern;
        const char* address;
        bool matches;
    };
    const Case cases[] = {
        {"https://*.example.com/app/*", "https://x.example.com/app/1", true},
        {"https://*.example.com/app/*", "https://x.example.com/other", false},
        {"https://*.example.com/app/*", "https://example.com/app/1", false},
        {"https://EXAMPLE.com", "https://example.com/", true},
        {"https://a.b:8443", "https://a.b:8443/", true},
        {"https://a.b:8443", "https://a.b/", false},
        {"https://a.b:*", "https://a.b/", true},
        {"https://a.b/?q=1", "https://a.b/x?q=1", true},
        {"https://a.b/?q=1", "https://a.b/x?q=2", false},
        {"https://a.b/#top", "https://a.b/#top", true},
        {"https://a.b/#top", "https://a.b/#end", false},
        {"*://a.b", "ftp://a.b/", true},
    };
    for (const auto& c : cases) {
        auto pattern = platform::UrlPattern::compile(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
        EXPECT_EQ(pattern->matches(*platform::parse_url(c.address)), c.matches) << c.pattern << " vs " << c.address;
    }
    for (const char* text : {"*.*", "/path", "https://(a|b).c", "https://:name.c", "https://a.b:x1", "https://u@a.b"})
        EXPECT_FALSE(platform::UrlPattern::compile(text)) << text;
}

TEST(ServiceCommand, OnlyTheExactLowerCasePrefix) {
    EXPECT_TRUE(platform::is_service_command("plugin:shell|open"));
    EXPECT_TRUE(platform::is_service_command("plugin:"));
    EXPECT_FALSE(platform::is_service_command("Plugin:shell|open"));
    EXPECT_FALSE(platform::is_service_command("PLUGIN:shell|open"));
    EXPECT_FALSE(platform::is_service_command("plugin"));
    EXPECT_FALSE(platform::is_service_command("set_zoom"));
}

class ProgramAuthority : public ::testing::Test {
protected:
    static const CommandAuthority& authority() {
        static const CommandAuthority made = quab::make_command_authority();
        return made;
    }
    static bool allowed(const char* name, const char* webview, const CallOrigin& origin, const char* window = nullptr) {
        return platform::check_command(authority(), name, webview, window ? window : webview, origin).ok();
    }
};

TEST_F(ProgramAuthority, DecidesByWebviewLabelAndOrigin) {
    struct Case {
        const char* name;
        const char* webview;
        const char* window;
        CallOrigin origin;
        bool allowed;
    };
    const char* fullscreen = "plugin:window|set_fullscreen";
    const Case cases[] = {
        {fullscreen, "quab", "quab", page("https://app.example.com/inbox"), true},
        {fullscreen, "quab", "quab", page("https://app.example.com:443/inbox"), true},
        {fullscreen, "quab", "quab", page("https://app.example.com:8443/"), false},
        {fullscreen, "quab", "quab", page("http://app.example.com/"), false},
        {fullscreen, "quab", "quab", page("https://intranet/"), false},
        {fullscreen, "quab", "quab", local(), true},
        {fullscreen, "quab-1", "quab-1", page("https://app.example.com/"), false},
        {fullscreen, "quab-1", "quab-1", local(), false},
        // Only the webview's label counts; the grants name no window label.
        {fullscreen, "quab-1", "quab", local(), false},
        {fullscreen, "quab", "quab-1", local(), true},
        {fullscreen, "Quab", "quab", local(), false},
        // A remote call that carries no address matches no remote grant.
        {fullscreen, "quab", "quab", CallOrigin{false, std::nullopt}, false},
        {"plugin:shell|open", "quab", "quab", page("https://mail.example.org/"), true},
        {"plugin:window|start_dragging", "quab", "quab", page("https://a.b/"), true},
        {"plugin:window|is_fullscreen", "quab", "quab", page("https://a.b/"), true},
        // Keys are exact, letter case included.
        {"plugin:Window|set_fullscreen", "quab", "quab", local(), false},
        {"plugin:window|Set_Fullscreen", "quab", "quab", local(), false},
        {"plugin:window|set_fullscreen ", "quab", "quab", local(), false},
        // Service commands that are not in the table.
        {"plugin:opener|open_url", "quab", "quab", local(), false},
        {"plugin:opener|open_url", "quab", "quab", page("https://a.b/"), false},
        {"plugin:event|listen", "quab", "quab", local(), false},
        {"plugin:app|version", "quab", "quab", local(), false},
        {"plugin:menu|new", "quab", "quab", local(), false},
        {"plugin:tray|new", "quab", "quab", local(), false},
        {"plugin:image|new", "quab", "quab", local(), false},
        {"plugin:window|hide", "quab", "quab", local(), false},
        // Own commands go to the dispatcher unchecked, also with the prefix in other letter case.
        {"set_zoom", "quab-1", "quab-1", page("http://plain.example.com/"), true},
        {"Set_Zoom", "quab-2", "quab-2", CallOrigin{false, std::nullopt}, true},
        {"PLUGIN:window|set_fullscreen", "quab-1", "quab-1", page("http://x/"), true},
    };
    for (const auto& c : cases) {
        auto result = platform::check_command(authority(), c.name, c.webview, c.window, c.origin);
        EXPECT_EQ(result.ok(), c.allowed) << c.name << " from " << c.webview << " in " << c.window;
        if (!result) {
            EXPECT_EQ(result.error(), "Command " + std::string(c.name) + " not allowed by ACL");
        }
    }
}

TEST_F(ProgramAuthority, RefusalNamesTheCommandAsCalled) {
    auto result =
        platform::check_command(authority(), "plugin:window|set_fullscreen", "quab-3", "quab-3", page("https://a.b/"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Command plugin:window|set_fullscreen not allowed by ACL");
}

TEST_F(ProgramAuthority, EveryKeyRunsLocallyInTheMainWebviewOnly) {
    for (const auto& [key, grants] : authority().grants) {
        EXPECT_TRUE(allowed(key.c_str(), "quab", local())) << key;
        EXPECT_TRUE(allowed(key.c_str(), "quab", page("https://site.example.net/"))) << key;
        EXPECT_FALSE(allowed(key.c_str(), "quab-1", local())) << key;
        EXPECT_FALSE(allowed(key.c_str(), "quab", page("http://site.example.net/"))) << key;
    }
}

TEST_F(ProgramAuthority, PassesTheMatchedGrants) {
    auto notify = platform::check_command(authority(), "plugin:notification|notify", "quab", "quab", local());
    ASSERT_TRUE(notify);
    ASSERT_EQ(notify->size(), 2u);
    for (const auto* grant : *notify) EXPECT_FALSE(grant->remote);

    auto open = platform::check_command(authority(), "plugin:shell|open", "quab", "quab", page("https://a.b/"));
    ASSERT_TRUE(open);
    ASSERT_EQ(open->size(), 1u);
    EXPECT_TRUE(open->front()->remote);

    auto own = platform::check_command(authority(), "download_file", "quab", "quab", local());
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->empty());
}

TEST_F(ProgramAuthority, HoldsThirtyFiveKeysAndEightyGrants) {
    const auto& grants = authority().grants;
    EXPECT_EQ(grants.size(), 35u);
    std::size_t total = 0, remote = 0, doubled = 0;
    std::set<std::string> services;
    for (const auto& [key, list] : grants) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        services.insert(key.substr(7, key.find('|') - 7));
        ASSERT_TRUE(list.size() == 2 || list.size() == 4) << key;
        if (list.size() == 4) ++doubled;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& grant = list[i];
            EXPECT_EQ(grant.remote.has_value(), i % 2 == 1) << key << " grant " << i;  // local, remote, ...
            if (grant.remote) {
                EXPECT_EQ(grant.remote->text(), "https://*.*");
            }
            ASSERT_EQ(grant.webview_labels.size(), 1u);
            EXPECT_EQ(grant.webview_labels[0].text(), "quab");
            EXPECT_TRUE(grant.window_labels.empty());
            remote += grant.remote ? 1 : 0;
        }
        total += list.size();
    }
    EXPECT_EQ(total, 80u);
    EXPECT_EQ(remote, 40u);
    EXPECT_EQ(doubled, 5u);
    EXPECT_EQ(services, (std::set<std::string>{"notification", "path", "shell", "webview", "window"}));
    for (const char* key :
         {"plugin:notification|get_active", "plugin:notification|is_permission_granted", "plugin:notification|notify",
          "plugin:notification|register_action_types", "plugin:notification|register_listener"})
        EXPECT_EQ(grants.at(key).size(), 4u) << key;
    for (const char* key : {"plugin:path|resolve_directory", "plugin:webview|internal_toggle_devtools",
                            "plugin:window|toggle_maximize", "plugin:notification|show"})
        EXPECT_EQ(grants.count(key), 1u) << key;
    EXPECT_TRUE(authority().denied.empty());
    EXPECT_FALSE(authority().own_command_check);
}

TEST_F(ProgramAuthority, CatalogueNamesEveryCommandPermission) {
    const auto& catalog = authority().catalog;
    std::vector<std::string> names;
    for (const auto& manifest : catalog) names.push_back(manifest.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                        "core:resources", "core:tray", "core:webview", "core:window", "global-shortcut",
                                        "http", "notification", "oauth", "opener", "shell", "window-state"}));
    auto find = [&](std::string_view name) -> const platform::PermissionManifest& {
        return *std::find_if(catalog.begin(), catalog.end(), [&](const auto& m) { return m.name == name; });
    };
    auto has = [](const platform::PermissionManifest& m, std::string_view id) {
        return std::any_of(m.permissions.begin(), m.permissions.end(),
                           [&](const auto& p) { return p.identifier == id; });
    };

    // Each command: "allow-" and "deny-" with "-" for "_", allowing or denying exactly it.
    for (const auto& manifest : catalog) {
        for (const auto& permission : manifest.permissions) {
            if (permission.identifier == "allow-default-urls") continue;
            bool allow = permission.identifier.starts_with("allow-");
            ASSERT_TRUE(allow || permission.identifier.starts_with("deny-")) << permission.identifier;
            const auto& commands = allow ? permission.allow : permission.deny;
            ASSERT_EQ(commands.size(), 1u) << permission.identifier;
            std::string dashed = commands[0];
            std::replace(dashed.begin(), dashed.end(), '_', '-');
            EXPECT_EQ(permission.identifier, (allow ? "allow-" : "deny-") + dashed);
            EXPECT_TRUE(has(manifest, (allow ? "deny-" : "allow-") + dashed)) << permission.identifier;
        }
        if (manifest.name == "core") continue;
        EXPECT_EQ(manifest.default_set.has_value(), manifest.name != "oauth") << manifest.name;
        if (manifest.default_set) {
            for (const auto& id : *manifest.default_set) EXPECT_TRUE(has(manifest, id)) << manifest.name << " " << id;
        }
    }

    // Every granted command has its permission in its service's manifest.
    for (const auto& [key, grants] : authority().grants) {
        std::string service = key.substr(7, key.find('|') - 7);
        std::string command = key.substr(key.find('|') + 1);
        std::replace(command.begin(), command.end(), '_', '-');
        std::string manifest = service == "notification" || service == "shell" ? service : "core:" + service;
        EXPECT_TRUE(has(find(manifest), "allow-" + command)) << key;
    }

    EXPECT_EQ(*find("core").default_set,
              (std::vector<std::string>{"core:app:default", "core:event:default", "core:image:default",
                                        "core:menu:default", "core:path:default", "core:resources:default",
                                        "core:tray:default", "core:webview:default", "core:window:default"}));
    const auto& opener = find("opener");
    auto urls = std::find_if(opener.permissions.begin(), opener.permissions.end(),
                             [](const auto& p) { return p.identifier == "allow-default-urls"; });
    ASSERT_NE(urls, opener.permissions.end());
    EXPECT_EQ(urls->scope_urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

// The parts of the check that the program's table leaves unused.
TEST(CheckCommand, DeniedTableWindowLabelsAndOwnCommandCheck) {
    CommandAuthority authority;
    platform::CommandGrant by_window;
    by_window.window_labels.push_back(*platform::LabelPattern::compile("main-*"));
    authority.grants["plugin:demo|run"].push_back(by_window);
    authority.grants["own_command"].push_back(by_window);

    EXPECT_TRUE(platform::check_command(authority, "plugin:demo|run", "any", "main-2", local()));
    EXPECT_FALSE(platform::check_command(authority, "plugin:demo|run", "main-2", "other", local()));
    EXPECT_FALSE(platform::check_command(authority, "plugin:demo|run", "any", "main-2", page("https://a.b/")));

    EXPECT_TRUE(platform::check_command(authority, "unlisted", "any", "other", local()));
    authority.own_command_check = true;
    EXPECT_FALSE(platform::check_command(authority, "unlisted", "any", "other", local()));
    EXPECT_TRUE(platform::check_command(authority, "own_command", "any", "main-1", local()));

    authority.denied["plugin:demo|run"].push_back(by_window);
    auto denied = platform::check_command(authority, "plugin:demo|run", "any", "main-2", local());
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), "Command plugin:demo|run not allowed by ACL");
}

}  // namespace
