// The program's own commands, called by pages through pageBridge.invoke in real webviews.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

#include "tests/integration/support/answers.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"
#include "tests/integration/support/notification_daemon.h"

namespace quab_test {
namespace {

using nlohmann::json;

const char* page = "/text?type=text/html&body=%3C!doctype%20html%3E%3Cbody%3Ehello%3C/body%3E";

// The tests send calls from a page and compare the JSON answers, built with resolved() and
// rejected(), in call order. They then read the effect from outside the page: the window's zoom or
// theme, the session bus or the notification daemon.
class Commands : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }

    LoopbackServer server;
};

TEST_F(Commands, ArgumentsThatCannotBeReadRejectWithTheReaderText) {
    auto window = open_window("quab", server.url(page));
    // Builds the full rejection from its three varying parts, so args("percent", "set_zoom",
    // cause) gives "invalid args `percent` for command `set_zoom`: " followed by the cause.
    auto args = [](const char* key, const char* command, const std::string& cause) {
        return rejected(std::string("invalid args `") + key + "` for command `" + command + "`: " + cause);
    };
    // The rows go from a missing key through wrong types to wrong shapes. An array may stand for a
    // struct, its elements taken as the fields in order, so two elements are too few for the three
    // of DownloadFileParams and four are too many. In the last three rows no command is found, so
    // no argument is read and the text has another form.
    expect_answers(
        window,
        {
            {{"set_zoom", json::object()},
             args("percent", "set_zoom", "command set_zoom missing required key percent")},
            {{"set_zoom", {{"percent", "100"}}},
             args("percent", "set_zoom", "invalid type: string \"100\", expected f64")},
            {{"send_notification", {{"params", {{"title", "t"}, {"body", "b"}}}}},
             args("params", "send_notification", "missing field `icon`")},
            {{"send_notification", {{"params", "text"}}},
             args("params", "send_notification", "invalid type: string \"text\", expected struct NotificationParams")},
            {{"set_dock_badge", {{"count", 2.5}}},
             args("count", "set_dock_badge", "invalid type: floating point `2.5`, expected i64")},
            {{"set_dock_badge", {{"count", "3"}}},
             args("count", "set_dock_badge", "invalid type: string \"3\", expected i64")},
            {{"set_dock_badge_label", {{"label", 5}}},
             args("label", "set_dock_badge_label", "invalid type: integer `5`, expected a string")},
            {{"update_theme_mode", nullptr},
             args("mode", "update_theme_mode", "command update_theme_mode missing required key mode")},
            {{"download_file", {{"params", {"https://a.b/x", "x"}}}},
             args("params", "download_file", "invalid length 2, expected struct DownloadFileParams with 3 elements")},
            {{"download_file", {{"params", {"https://a.b/x", "x", nullptr, "extra"}}}},
             args("params", "download_file", "invalid length 4, expected fewer elements in array")},
            // Names are matched byte for byte.
            {{"Set_Zoom", {{"percent", 100}}}, rejected("Command Set_Zoom not found")},
            {{"set_zoom ", {{"percent", 100}}}, rejected("Command set_zoom  not found")},
            {{"Plugin:window|close", {{"label", "quab"}}}, rejected("Command Plugin:window|close not found")},
        });
    auto zoom = window.zoom();
    ASSERT_TRUE(zoom);
    EXPECT_EQ(*zoom, 1.0) << "no rejected call may change anything";
}

TEST_F(Commands, ALoneSurrogateFailsOnlyTheArgumentThatReadsIt) {
    // The calls are written as script source because a lone surrogate has no valid UTF-8 form and
    // a JSON value on this side could not carry it. In the first two calls it sits in keys that
    // set_zoom does not read, so they resolve. In a command name it becomes U+FFFD, the bytes EF
    // BF BD, and the lookup then fails.
    auto window = open_window("quab", server.url(page));
    // Script strings hold UTF-16 code units; a lone surrogate is one that pairs with nothing.
    expect_written_answers(window, R"([
        ['set_zoom', { percent: 50, 'note\ud800': 'x\udc00', more: { deep: ['\ud83d', { '\ude00': 1 }] } }],
        ['set_zoom', { percent: 100, list: ['\udbff\udbff'] }],
        ['send_notification', { params: { title: 'a\ud800', body: '', icon: '' } }],
        ['send_notification', { params: ['t', 'b\udfff', ''] }],
        ['set_dock_badge_label', { label: '\udfff7' }],
        ['update_theme_mode', { mode: 'dark\ud800' }],
        ['download_file', { params: { url: 'https://a.b/\ud800', filename: 'f', language: null } }],
        ['download_file', { params: { url: 'https://a.b/', filename: 'f', language: '\ud800', size: '\udc00' } }],
        ['set_zoom\ud800', { percent: 100 }],
    ])",
                           json::array({
                               resolved(),
                               resolved(),
                               lone_surrogate_rejected("params", "send_notification"),
                               lone_surrogate_rejected("params", "send_notification"),
                               lone_surrogate_rejected("label", "set_dock_badge_label"),
                               lone_surrogate_rejected("mode", "update_theme_mode"),
                               lone_surrogate_rejected("params", "download_file"),
                               lone_surrogate_rejected("params", "download_file"),
                               rejected("Command set_zoom\xef\xbf\xbd not found"),
                           }));
    // The calls ask for 50 percent and then 100, so the factor ends at 1.0 once both have run in
    // order.
    EXPECT_EQ(*window.zoom(), 1.0) << "the calls that read no lone surrogate ran";
}

TEST_F(Commands, SetZoomClampsAndZoomsOnlyTheCallingWebview) {
    auto main = open_window("quab", server.url(page));
    auto second = open_window("quab-1", server.url(page));
    // The factor is percent / 100 held between 0.3 and 2.0: 55 gives 0.55, 10 would give 0.1 and
    // is raised to 0.3, and 250 would give 2.5 and is cut to 2.0. The huge values of both signs
    // end at the same bounds. The last row leaves the main window at 0.3, which the final check of
    // this test relies on.
    const std::pair<json, double> cases[] = {
        {10, 0.3}, {250, 2.0}, {100, 1.0}, {-5, 0.3}, {1e308, 2.0}, {30, 0.3}, {200, 2.0}, {55, 0.55}, {-1e308, 0.3},
    };
    for (const auto& [percent, factor] : cases) {
        auto answers = invoke_each(main, json::array({{"set_zoom", {{"percent", percent}}}}));
        ASSERT_TRUE(answers) << answers.error();
        EXPECT_EQ((*answers)[0], resolved()) << percent;
        auto zoom = main.zoom();
        ASSERT_TRUE(zoom);
        // The factor comes from floating-point arithmetic, so this comparison allows for a few
        // units of rounding in the last place.
        EXPECT_DOUBLE_EQ(*zoom, factor) << percent;
    }
    // The value differs from the 0.3 left in the main window, so a zoom applied to the wrong
    // webview shows up in one of the two checks below.
    auto answers = invoke_each(second, json::array({{"set_zoom", {{"percent", 150}}}}));
    ASSERT_TRUE(answers) << answers.error();
    EXPECT_EQ((*answers)[0], resolved());
    EXPECT_DOUBLE_EQ(*second.zoom(), 1.5);
    EXPECT_DOUBLE_EQ(*main.zoom(), 0.3) << "the main window keeps its own zoom";
}

TEST_F(Commands, UpdateThemeModeSetsTheMainWindowDarkOnlyForTheExactWord) {
    auto main = open_window("quab", server.url(page));
    auto second = open_window("quab-1", server.url(page));
    // "dark" stands before each of the other words, so every one of those has to turn a dark
    // window light again. A word that was merely ignored would leave the theme dark and fail.
    const std::pair<const char*, platform::Theme> cases[] = {
        {"dark", platform::Theme::Dark},   {"Dark", platform::Theme::Light}, {"dark", platform::Theme::Dark},
        {" dark", platform::Theme::Light}, {"dark", platform::Theme::Dark},  {"", platform::Theme::Light},
    };
    for (const auto& [mode, theme] : cases) {
        // From the second window too: the theme is always the main window's.
        auto answers = invoke_each(second, json::array({{"update_theme_mode", {{"mode", mode}}}}));
        ASSERT_TRUE(answers) << answers.error();
        EXPECT_EQ((*answers)[0], resolved()) << mode;
        EXPECT_EQ(*main.theme(), theme) << '"' << mode << '"';
    }
    // The calls came from this window, yet its own theme has not moved.
    EXPECT_EQ(*second.theme(), platform::Theme::Light);

    // Without a main window the call still resolves and changes nothing.
    ASSERT_TRUE(main.close());
    // The window may still be registered when close() returns. Calling before it is gone would
    // test the case with a main window again.
    ASSERT_TRUE(run_until([] { return !app().get_window("quab"); }));
    auto answers = invoke_each(second, json::array({{"update_theme_mode", {{"mode", "dark"}}}}));
    ASSERT_TRUE(answers) << answers.error();
    EXPECT_EQ((*answers)[0], resolved());
    EXPECT_EQ(*second.theme(), platform::Theme::Light);
}

// The launcher-entry updates seen on the session bus.
class LauncherEntryWatch {
public:
    // One received signal, copied out of its GVariant so that it outlives the callback. The
    // defaulted comparison lets whole sequences be checked with a single EXPECT_EQ.
    struct Update {
        std::string app_uri;
        std::int64_t count;
        bool visible;
        bool operator==(const Update&) const = default;
    };

    // The null sender and object path match a signal from any of them, so the test need not know
    // which connection sends the updates. GLib delivers them through the main context of the
    // subscribing thread, so they arrive only while a test runs the loop, as in run_until and
    // run_for.
    LauncherEntryWatch() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        subscription_ = g_dbus_connection_signal_subscribe(bus_, nullptr, "com.canonical.Unity.LauncherEntry", "Update",
                                                           nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this,
                                                           nullptr);
    }
    // The subscription holds a plain pointer to this object, so it must end before the object
    // does, and before the connection reference is given up.
    ~LauncherEntryWatch() {
        g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }

    std::vector<Update> updates;

private:
    static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                          gpointer data) {
        const char* uri = nullptr;
        GVariant* properties = nullptr;
        // "&s" borrows the string from parameters, so it is not freed. "@a{sv}" hands out a new
        // reference to the dictionary, which is released below.
        g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
        // The count of -1 and the hidden state stand in for properties that the signal leaves out,
        // because g_variant_lookup does not touch its output when the key is absent or has another
        // type.
        Update update{uri, -1, false};
        g_variant_lookup(properties, "count", "x", &update.count);
        // GLib writes a gboolean, which is an int and wider than bool, so the value cannot go
        // straight into the field.
        gboolean visible = FALSE;
        g_variant_lookup(properties, "count-visible", "b", &visible);
        update.visible = visible;
        g_variant_unref(properties);
        static_cast<LauncherEntryWatch*>(data)->updates.push_back(update);
    }

    // An owned reference to the shared session connection, released in the destructor.
    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
};

std::ostream& operator<<(std::ostream& out, const LauncherEntryWatch::Update& u) {
    return out << "{" << u.app_uri << ", " << u.count << ", " << (u.visible ? "visible" : "hidden") << "}";
}

TEST_F(Commands, BadgeCommandsReachTheLauncherEntryOnTheSessionBus) {
    // The subscription comes before the first call, so that no update is missed.
    LauncherEntryWatch watch;
    auto main = open_window("quab", server.url(page));
    const std::string too_long = "Badge label must be 16 characters or fewer";
    // One call, its answer and the count and visibility it must put on the bus; shown is empty
    // where no signal may be sent.
    struct Step {
        json call;
        json answer;
        std::optional<std::pair<std::int64_t, bool>> shown;
    };
    // The steps build on each other. Increments continue from the last count, so 7 becomes 8.
    // Zero, negative and missing counts all show 0 and hide the badge, and so does 100000, while
    // 99999 is shown and an increment leaves it there. Labels are trimmed and read as signed
    // numbers, so "-2" is shown as -2 although a count of -3 is hidden. A label of 17 characters
    // is refused without an update, and one that is no number hides the badge.
    const Step steps[] = {
        {{"clear_dock_badge", json::object()}, resolved(), {{0, false}}},
        {{"increment_dock_badge", json::object()}, resolved(), {{1, true}}},
        {{"increment_dock_badge", json::object()}, resolved(), {{2, true}}},
        {{"set_dock_badge", {{"count", 7}}}, resolved(), {{7, true}}},
        {{"increment_dock_badge", json::object()}, resolved(), {{8, true}}},
        {{"set_dock_badge", {{"count", 0}}}, resolved(), {{0, false}}},
        {{"set_dock_badge", {{"count", -3}}}, resolved(), {{0, false}}},
        {{"set_dock_badge", json::object()}, resolved(), {{0, false}}},
        {{"set_dock_badge_label", {{"label", " \t42 "}}}, resolved(), {{42, true}}},
        {{"increment_dock_badge", json::object()}, resolved(), {{1, true}}},  // the label left the counter at 0
        {{"set_dock_badge_label", {{"label", "-2"}}}, resolved(), {{-2, true}}},
        {{"set_dock_badge_label", {{"label", "+7"}}}, resolved(), {{7, true}}},
        {{"set_dock_badge_label", {{"label", "12345678901234567"}}}, rejected(too_long), std::nullopt},
        {{"set_dock_badge_label", {{"label", "word"}}}, resolved(), {{0, false}}},
        {{"set_dock_badge", {{"count", 100000}}}, resolved(), {{0, false}}},
        {{"set_dock_badge", {{"count", 99999}}}, resolved(), {{99999, true}}},
        {{"increment_dock_badge", json::object()}, resolved(), {{99999, true}}},
        {{"clear_dock_badge", json::object()}, resolved(), {{0, false}}},
    };
    json calls = json::array();
    std::vector<LauncherEntryWatch::Update> expected;
    const std::string uri = "application://quab-test-basic.desktop";
    for (const auto& step : steps) {
        calls.push_back(step.call);
        // A refused step still adds its call but no update, so the two lists may differ in length.
        if (step.shown) expected.push_back({uri, step.shown->first, step.shown->second});
    }
    auto answers = invoke_each(main, calls);
    ASSERT_TRUE(answers) << answers.error();
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ((*answers)[i], steps[i].answer) << steps[i].call.dump();
    // The answers can be back before the signals have crossed the bus, so the updates need their
    // own wait.
    EXPECT_TRUE(run_until([&] { return watch.updates.size() >= expected.size(); }, 5s));
    // Leaves time for a surplus update to arrive, which the exact comparison would then catch.
    run_for(100ms);
    EXPECT_EQ(watch.updates, expected);
}

TEST_F(Commands, BadgeCommandsWithoutAMainWindowChangeOnlyTheCounter) {
    LauncherEntryWatch watch;
    auto second = open_window("quab-1", server.url(page));
    const auto missing = rejected("Main window not found");
    // The label of 17 characters is refused for its length even here, so that check comes before
    // the search for the main window. The count of 3 is set last, so that the counter has a known
    // value for the rest of the test.
    expect_answers(second, {
                               {{"clear_dock_badge", json::object()}, missing},
                               {{"increment_dock_badge", json::object()}, missing},
                               {{"set_dock_badge_label", {{"label", "5"}}}, missing},
                               {{"set_dock_badge_label", {{"label", "12345678901234567"}}},
                                rejected("Badge label must be 16 characters or fewer")},
                               {{"set_dock_badge", {{"count", 3}}}, missing},
                           });
    run_for(100ms);
    EXPECT_TRUE(watch.updates.empty());
    // The failed set_dock_badge still left the counter at 3.
    auto main = open_window("quab", server.url(page));
    // The call comes from the second window, which is enough once a main window exists: the
    // counter goes from 3 to 4.
    expect_answers(second, {{{"increment_dock_badge", json::object()}, resolved()}});
    ASSERT_TRUE(run_until([&] { return !watch.updates.empty(); }, 5s));
    EXPECT_EQ(watch.updates.back().count, 4);
    EXPECT_TRUE(watch.updates.back().visible);
}

TEST_F(Commands, SendNotificationArrivesAtTheNotificationDaemon) {
    // The daemon has to be in place before the page sends anything, or the first notification
    // could be lost.
    NotificationDaemon daemon(app().context().config.main_binary_name);
    auto main = open_window("quab", server.url(page));
    // The icon is passed even when empty, because a params object without that field is rejected
    // by the reader.
    expect_answers(main,
                   {
                       {{"send_notification",
                         {{"params", {{"title", "Build finished"}, {"body", "All 12 checks passed"}, {"icon", ""}}}}},
                        resolved()},
                       {{"send_notification",
                         {{"params", {{"title", "Quiet"}, {"body", ""}, {"icon", "dialog-information"}}}}},
                        resolved()},
                   });
    ShownNotification shown;
    ASSERT_TRUE(daemon.wait_for("Build finished", shown));
    EXPECT_EQ(shown.body, "All 12 checks passed");
    EXPECT_EQ(shown.app_name, app().context().config.product_name);
    EXPECT_EQ(shown.desktop_entry, app().context().config.main_binary_name);  // the entry is named after the program
    ASSERT_TRUE(daemon.wait_for("Quiet", shown));
    // An empty body is delivered as empty text and does not stop the notification.
    EXPECT_EQ(shown.body, "");
}

}  // namespace
}  // namespace quab_test
