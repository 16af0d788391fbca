/*
 * Builds the command authority from constant tables, in two halves that do not consult each other.
 * The catalogue half turns manifest rows into named allow and deny permissions with default sets.
 * The grant half turns service and command pairs into keys, each mapped to the grants that admit a
 * page. The tables are namespace-scope vectors filled at program start in the order written, so a
 * list must stand above the tables that copy it, and the authority must not be built from another
 * file's static initialiser.
 */
#include "context/grant_table.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quab {

namespace {

using platform::CommandGrant;
using platform::CommandGrantTable;
using platform::LabelPattern;
using platform::PermissionCatalog;
using platform::PermissionManifest;
using platform::UrlPattern;

// The label pattern put into each grant, local or remote; a webview whose label does not match it
// gets no command from this table.
constexpr std::string_view kMainWebview = "quab";
constexpr std::string_view kSecurePages = "https://*.*";

using Commands = std::vector<std::string_view>;

// Used twice: as granted commands for the page bridge and as the manifest's commands with its
// default set. A name added here therefore becomes callable and allowed by default at once.
const Commands kNotificationCommands = {"batch",
                                        "cancel",
                                        "check_permissions",
                                        "create_channel",
                                        "delete_channel",
                                        "get_active",
                                        "get_pending",
                                        "is_permission_granted",
                                        "list_channels",
                                        "notify",
                                        "permission_state",
                                        "register_action_types",
                                        "register_listener",
                                        "remove_active",
                                        "request_permission",
                                        "show"};
// Shared in the same way, but under two names: the grants call the service "path", while its
// manifest is "core:path".
const Commands kPathCommands = {"basename", "dirname",   "extname", "is_absolute",
                                "join",     "normalize", "resolve", "resolve_directory"};

// One service with its commands; the service name becomes the part of the key between "plugin:"
// and "|".
struct ServiceCommands {
    std::string_view service;
    Commands commands;
};

// What the page bridge accepts, by service.
const std::vector<ServiceCommands> kGrantedCommands = {
    {"notification", kNotificationCommands},
    {"path", kPathCommands},
    {"shell", {"open"}},
    {"webview", {"internal_toggle_devtools"}},
    {"window",
     {"close", "is_fullscreen", "maximize", "minimize", "set_fullscreen", "set_resizable", "start_dragging", "theme",
      "toggle_maximize"}},
};

// Keys that two permissions resolve to, so their pair of grants appears twice.
constexpr std::string_view kDoubledKeys[] = {
    "plugin:notification|get_active",
    "plugin:notification|is_permission_granted",
    "plugin:notification|notify",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
};

// Source row for one manifest. An absent default_allows gives a manifest without a default set, as
// for "oauth"; an empty list gives a default set that allows nothing, as for "global-shortcut".
struct ManifestRow {
    std::string_view name;
    Commands commands;
    std::optional<Commands> default_allows;  // commands allowed by "<name>:default"
};

// The first list is taken by value, so the second is appended to a copy and neither source
// constant changes.
Commands joined(Commands a, const Commands& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Commands kWindowGetters = {"is_fullscreen", "is_maximized", "is_minimized",   "is_visible",
                                 "is_focused",    "theme",        "title",          "scale_factor",
                                 "inner_size",    "outer_size",   "inner_position", "outer_position"};
// 15 commands that act on windows plus the 12 getters make 27, hence 54 permissions. The
// manifest's default set allows just the getters.
const Commands kWindowCommands =
    joined({"close", "create", "destroy", "hide", "show", "maximize", "minimize", "unmaximize", "unminimize",
            "toggle_maximize", "set_fullscreen", "set_resizable", "set_title", "set_focus", "start_dragging"},
           kWindowGetters);
const Commands kMenuCommands = {
    "new",         "append",   "prepend",    "insert",         "remove",          "remove_at",
    "items",       "get",      "popup",      "create_default", "set_as_app_menu", "set_as_window_menu",
    "text",        "set_text", "is_enabled", "set_enabled",    "set_accelerator", "is_checked",
    "set_checked", "set_icon"};
const Commands kTrayCommands = {"new",
                                "get_by_id",
                                "remove_by_id",
                                "set_icon",
                                "set_menu",
                                "set_tooltip",
                                "set_title",
                                "set_visible",
                                "set_temp_dir_path",
                                "set_icon_as_template",
                                "set_show_menu_on_left_click"};
// The manifest row repeats four of these names as its default set, so a command added here gets
// its permissions but is not allowed by default until it is listed there too.
const Commands kWebviewCommands = {
    "get_all_webviews",      "webview_position",     "webview_size",     "create_webview",
    "create_webview_window", "set_webview_position", "set_webview_size", "set_webview_focus",
    "set_webview_zoom",      "webview_close",        "reparent",         "internal_toggle_devtools"};

// The platform layer's manifests after "core"; every command gets an allow- and a deny- permission.
const std::vector<ManifestRow> kManifests = {
    {"core:app",
     {"version", "name", "identifier", "app_show", "app_hide", "default_window_icon", "set_app_theme"},
     Commands{"version", "name", "identifier", "default_window_icon"}},
    {"core:event", {"listen", "unlisten", "emit", "emit_to"}, Commands{"listen", "unlisten", "emit", "emit_to"}},
    {"core:image",
     {"new", "from_bytes", "from_path", "rgba", "size"},
     Commands{"new", "from_bytes", "from_path", "rgba", "size"}},
    {"core:menu", kMenuCommands, kMenuCommands},
    {"core:path", kPathCommands, kPathCommands},
    {"core:resources", {"close"}, Commands{"close"}},
    {"core:tray", kTrayCommands, kTrayCommands},
    {"core:webview", kWebviewCommands,
     Commands{"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"core:window", kWindowCommands, kWindowGetters},
    {"global-shortcut", {"register", "register_all", "unregister", "unregister_all", "is_registered"}, Commands{}},
    {"http",
     {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body"},
     Commands{"fetch", "fetch_cancel", "fetch_send", "fetch_read_body"}},
    {"notification", kNotificationCommands, kNotificationCommands},
    {"oauth", {"start", "cancel"}, std::nullopt},
    {"opener", {"open_url", "open_path", "reveal_item_in_dir"}, Commands{"reveal_item_in_dir"}},
    {"shell", {"open", "execute", "spawn", "stdin_write", "kill"}, Commands{"open"}},
    {"window-state",
     {"save_window_state", "restore_state", "filename"},
     Commands{"save_window_state", "restore_state", "filename"}},
};

// The sets that make up "core:default", one per core service.
constexpr std::string_view kCoreServices[] = {"app",       "event", "image",   "menu",  "path",
                                              "resources", "tray",  "webview", "window"};

constexpr std::string_view kDefaultUrlScope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// "is_fullscreen" is written "is-fullscreen" in permission identifiers.
std::string dashed(std::string_view command) {
    // Works on a copy, because the command itself must keep its underscores; a name without any
    // comes back unchanged.
    std::string out(command);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

PermissionManifest make_manifest(const ManifestRow& row) {
    PermissionManifest manifest;
    manifest.name = std::string(row.name);
    for (std::string_view command : row.commands) {
        // The identifier is dashed but the command is not: "set_title" yields "allow-set-title",
        // which lists "set_title" as allowed, and "deny-set-title", which lists it as denied.
        manifest.permissions.push_back({"allow-" + dashed(command), {std::string(command)}, {}, {}});
        manifest.permissions.push_back({"deny-" + dashed(command), {}, {std::string(command)}, {}});
    }
    // The set holds permission identifiers, not commands, so names go through the same dashed() as
    // above; otherwise "allow-open_url" would match no permission.
    if (row.default_allows) {
        std::vector<std::string> set;
        for (std::string_view command : *row.default_allows) set.push_back("allow-" + dashed(command));
        manifest.default_set = std::move(set);
    }
    // The opener also allows opening addresses within its default URL scope.
    if (row.name == "opener") {
        manifest.permissions.push_back(
            {"allow-default-urls", {"open_url"}, {}, {std::begin(kDefaultUrlScope), std::end(kDefaultUrlScope)}});
        // This dereferences default_set, so the opener row must keep its default_allows, even if
        // empty. The result is "allow-default-urls" followed by "allow-reveal-item-in-dir"; the
        // plain "allow-open-url" permission exists but stays outside the default.
        manifest.default_set->insert(manifest.default_set->begin(), "allow-default-urls");
    }
    return manifest;
}

// The "core" manifest comes first and has no permissions of its own. Its default set refers to
// other sets, such as "core:window:default", so each name in kCoreServices needs a "core:" row
// with a default set in kManifests.
PermissionCatalog make_catalog() {
    PermissionCatalog catalog;
    PermissionManifest core;
    core.name = "core";
    std::vector<std::string> core_default;
    for (std::string_view service : kCoreServices) core_default.push_back("core:" + std::string(service) + ":default");
    core.default_set = std::move(core_default);
    catalog.push_back(std::move(core));
    for (const ManifestRow& row : kManifests) catalog.push_back(make_manifest(row));
    return catalog;
}

// Pattern is a type with a static compile() whose result holds either the pattern or an error
// text. A bad constant ends the whole build of the authority instead of leaving a grant out.
template <class Pattern>
Pattern compile_or_throw(std::string_view text) {
    auto pattern = Pattern::compile(text);
    if (!pattern) throw std::runtime_error(pattern.error());
    return std::move(*pattern);
}

// Without the flag the remote pattern stays unset, which marks the grant as one for local pages;
// with it the grant covers pages matching kSecurePages.
CommandGrant make_grant(bool remote) {
    CommandGrant grant;
    grant.webview_labels.push_back(compile_or_throw<LabelPattern>(kMainWebview));
    if (remote) grant.remote = compile_or_throw<UrlPattern>(kSecurePages);
    return grant;
}

// Expands the table into 35 keys: 16 for notification, 8 for path, 1 each for shell and webview,
// and 9 for window. Thirty keys carry two grants and the five doubled ones four, 80 in all.
CommandGrantTable make_grants() {
    CommandGrantTable table;
    for (const ServiceCommands& row : kGrantedCommands) {
        for (std::string_view command : row.commands) {
            // Keys keep the command's underscores, unlike permission identifiers:
            // "plugin:window|set_fullscreen".
            std::string key = "plugin:" + std::string(row.service) + "|" + std::string(command);
            // The comparison is on the full key, and it must come before the key is moved into the
            // table below.
            bool doubled = std::find(std::begin(kDoubledKeys), std::end(kDoubledKeys), key) != std::end(kDoubledKeys);
            std::vector<CommandGrant> grants;
            // Each round adds a local grant and then a remote one, so a doubled key holds local,
            // remote, local, remote.
            for (int pair = 0; pair < (doubled ? 2 : 1); ++pair) {
                grants.push_back(make_grant(false));
                grants.push_back(make_grant(true));
            }
            table.emplace(std::move(key), std::move(grants));
        }
    }
    return table;
}

}  // namespace

// Nothing checks the grants against the catalogue, so a new page command has to be entered in both
// kGrantedCommands and kManifests to appear in both halves.
platform::CommandAuthority make_command_authority() {
    platform::CommandAuthority authority;
    authority.catalog = make_catalog();
    authority.grants = make_grants();
    return authority;
}

}  // namespace quab
