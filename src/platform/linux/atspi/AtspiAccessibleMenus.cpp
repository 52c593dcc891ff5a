#include "platform/linux/atspi/AtspiAccessibleMenus.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <deque>
#include <string_view>

namespace tavrin::platform {

namespace {

constexpr int maximumSearchDepth = 4;           // levels below the application for the menu bar
constexpr std::size_t maximumFocusSearch = 4000;  // elements visited looking for the keyboard focus
constexpr std::chrono::seconds statusAge{2};
// Whole searches are bounded too, not only each call: a program with a huge
// tree of elements answers every call in time and still costs no more than
// this.
constexpr std::chrono::milliseconds menuBarSearchLimit{1500};
constexpr std::chrono::milliseconds focusSearchLimit{400};

struct Unref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;
using StateSet = std::unique_ptr<AtspiStateSet, Unref>;

void clear(GError*& error) {
    if (error) g_error_free(error);
    error = nullptr;
}

AtspiRole roleOf(AtspiAccessible* element) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(element, &error);
    const bool failed = error != nullptr;
    clear(error);
    return failed ? ATSPI_ROLE_INVALID : role;
}

std::optional<std::string> nameOf(AtspiAccessible* element) {
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(element, &error);
    clear(error);
    if (!name) return std::nullopt;
    std::string text(name);
    g_free(name);
    return text;
}

std::vector<Accessible> childrenOf(AtspiAccessible* element) {
    std::vector<Accessible> children;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(element, &error);
    if (error) {
        clear(error);
        return children;
    }
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, &error);
        clear(error);
        if (child) children.emplace_back(child);
    }
    return children;
}

bool hasState(AtspiAccessible* element, AtspiStateType state) {
    StateSet states(atspi_accessible_get_state_set(element));
    return states && atspi_state_set_contains(states.get(), state);
}

bool isMenuContainer(AtspiRole role) { return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU; }

class AtspiMenuElement final : public MenuElement {
public:
    explicit AtspiMenuElement(Accessible element) : element_(std::move(element)) {}

    // Separators have an empty name, which the walk leaves out; asking
    // for the role as well would cost a round trip per item.
    std::optional<std::string> title() override { return nameOf(element_.get()); }
    std::optional<bool> isEnabled() override {
        StateSet states(atspi_accessible_get_state_set(element_.get()));
        if (!states) return std::nullopt;
        return atspi_state_set_contains(states.get(), ATSPI_STATE_ENABLED) ||
               atspi_state_set_contains(states.get(), ATSPI_STATE_SENSITIVE);
    }
    std::vector<std::unique_ptr<MenuElement>> children() override {
        auto list = childrenOf(element_.get());
        // An item and the submenu it opens, reported as two levels.
        if (list.size() == 1 && isMenuContainer(roleOf(list[0].get()))) {
            const auto inner = nameOf(list[0].get());
            if (!inner || inner->empty() || inner == nameOf(element_.get())) list = childrenOf(list[0].get());
        }
        std::vector<std::unique_ptr<MenuElement>> elements;
        elements.reserve(list.size());
        for (auto& child : list) elements.push_back(std::make_unique<AtspiMenuElement>(std::move(child)));
        return elements;
    }
    bool press() override {
        AtspiAction* action = atspi_accessible_get_action_iface(element_.get());
        if (!action) return false;
        GError* error = nullptr;
        const gint count = atspi_action_get_n_actions(action, &error);
        clear(error);
        gint chosen = count > 0 ? 0 : -1;
        for (std::string_view wanted : {"click", "press", "activate"}) {
            bool found = false;
            for (gint i = 0; i < count && !found; ++i) {
                gchar* name = atspi_action_get_action_name(action, i, &error);
                clear(error);
                if (name && wanted == name) {
                    chosen = i;
                    found = true;
                }
                g_free(name);
            }
            if (found) break;
        }
        bool done = false;
        if (chosen >= 0) {
            done = atspi_action_do_action(action, chosen, &error);
            clear(error);
        }
        g_object_unref(action);
        return done;
    }

private:
    Accessible element_;
};

Accessible applicationOf(std::int32_t processIdentifier) {
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    for (auto& application : childrenOf(desktop.get())) {
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(application.get(), &error);
        const bool failed = error != nullptr;
        clear(error);
        if (!failed && static_cast<std::int32_t>(pid) == processIdentifier) return std::move(application);
    }
    return nullptr;
}

bool readStatus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        clear(error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(AtspiAccessibleMenus::callTimeLimit.count()), nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        clear(error);
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool enabled = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    return enabled;
}

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

AtspiAccessibleMenus::AtspiAccessibleMenus() { refreshStatus(); }

AtspiAccessibleMenus::~AtspiAccessibleMenus() { executor_.shutdown(); }

bool AtspiAccessibleMenus::ensureInitialised() {
    // The library's connection lives as long as the process: it cannot be
    // opened again once closed, so it is opened once and never closed.
    static const bool initialised = [] {
        const int result = atspi_init();
        if (result != 0 && result != 1) return false;
        atspi_set_timeout(static_cast<gint>(callTimeLimit.count()), static_cast<gint>(callTimeLimit.count()));
        return true;
    }();
    return initialised;
}

void AtspiAccessibleMenus::refreshStatus() {
    statusReadAt_ = steadyNow();
    executor_.post([this] { enabled_ = readStatus(); });
}

bool AtspiAccessibleMenus::isEnabled() const {
    if (steadyNow() - statusReadAt_.load() >= std::chrono::milliseconds(statusAge).count()) {
        const_cast<AtspiAccessibleMenus*>(this)->refreshStatus();
    }
    return enabled_;
}

std::unique_ptr<MenuElement> AtspiAccessibleMenus::menuBar(std::int32_t processIdentifier) {
    if (!ensureInitialised()) return nullptr;
    Accessible application = applicationOf(processIdentifier);
    if (!application) return nullptr;
    // Breadth first through the first levels: windows, then their parts.
    std::deque<std::pair<Accessible, int>> queue;
    queue.emplace_back(std::move(application), 0);
    const auto deadline = std::chrono::steady_clock::now() + menuBarSearchLimit;
    while (!queue.empty() && std::chrono::steady_clock::now() < deadline) {
        auto [element, depth] = std::move(queue.front());
        queue.pop_front();
        if (roleOf(element.get()) == ATSPI_ROLE_MENU_BAR) return std::make_unique<AtspiMenuElement>(std::move(element));
        if (depth >= maximumSearchDepth) continue;
        for (auto& child : childrenOf(element.get())) queue.emplace_back(std::move(child), depth + 1);
    }
    return nullptr;
}

bool AtspiAccessibleMenus::focusedElementAcceptsText(std::int32_t processIdentifier) {
    if (!ensureInitialised()) return false;
    Accessible application = applicationOf(processIdentifier);
    if (!application) return false;
    std::deque<Accessible> queue;
    queue.push_back(std::move(application));
    std::size_t visited = 0;
    const auto deadline = std::chrono::steady_clock::now() + focusSearchLimit;
    while (!queue.empty() && visited++ < maximumFocusSearch && std::chrono::steady_clock::now() < deadline) {
        Accessible element = std::move(queue.front());
        queue.pop_front();
        if (hasState(element.get(), ATSPI_STATE_FOCUSED)) {
            const AtspiRole role = roleOf(element.get());
            return role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_PASSWORD_TEXT ||
                   role == ATSPI_ROLE_COMBO_BOX || hasState(element.get(), ATSPI_STATE_EDITABLE);
        }
        for (auto& child : childrenOf(element.get())) queue.push_back(std::move(child));
    }
    return false;
}

}  // namespace tavrin::platform
