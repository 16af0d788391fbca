// The shell's tray menu and the single-instance bus names.
#include <gtest/gtest.h>

#include "src/app/tray.h"
#include "platform/services/single_instance.h"
#include "platform/services/tray.h"

namespace {

// Flattens a menu into id and text pairs in menu order, so one comparison covers wording and
// position. It also expects each item to be enabled, and reports the id of one that is not.
std::vector<std::pair<std::string, std::string>> entries(const platform::Menu& menu) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& item : menu.items) {
        EXPECT_TRUE(item.enabled) << item.id;
        out.emplace_back(item.id, item.text);
    }
    return out;
}

TEST(TrayMenu, NewWindowLeadsOnlyWithMultiWindow) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    auto multi = quab::build_tray_menu(true);
    // Building can fail, so the error is printed and the test stops before the menu is
    // dereferenced.
    ASSERT_TRUE(multi) << multi.error();
    EXPECT_EQ(entries(*multi),
              (Entries{{"new_window", "New Window"}, {"hide_app", "Hide"}, {"show_app", "Show"}, {"quit", "Quit"}}));
    auto single = quab::build_tray_menu(false);
    ASSERT_TRUE(single) << single.error();
    EXPECT_EQ(entries(*single), (Entries{{"hide_app", "Hide"}, {"show_app", "Show"}, {"quit", "Quit"}}));
}

TEST(TrayMenu, ItemsNeedAnIdAndMenusDistinctIds) {
    EXPECT_FALSE(platform::menu_item("", "Nameless", true));
    auto a = *platform::menu_item("a", "A", true);
    // Same text as the first item and disabled: neither matters to menu(), which goes by ids.
    auto b = *platform::menu_item("b", "A", false);
    EXPECT_TRUE(platform::menu({a, b}));
    // The error names the repeated id.
    EXPECT_EQ(platform::menu({a, b, a}).error(), "two menu items with the id a");
}

TEST(SingleInstance, BusNameAndObjectPathFollowTheIdentifier) {
    struct Case {
        const char* identifier;
        const char* name;
        const char* path;
    };
    // The bus name is the identifier with a suffix. In the path dots become slashes and hyphens
    // become underscores, because a D-Bus object path allows no hyphen: com.my-site.app-1 gives
    // /com/my_site/app_1.
    const Case cases[] = {
        {"com.quab.test001", "com.quab.test001.SingleInstance", "/com/quab/test001"},
        {"com.my-site.app-1", "com.my-site.app-1.SingleInstance", "/com/my_site/app_1"},
        {"single", "single.SingleInstance", "/single"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::single_instance_bus_name(c.identifier), c.name);
        EXPECT_EQ(platform::single_instance_object_path(c.identifier), c.path);
    }
}

}  // namespace
