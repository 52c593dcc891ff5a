#include "platform/linux/atspi/AtspiAccessibleMenus.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <gio/gio.h>

#include <algorithm>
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

// ---- Menu elements: plain D-Bus messages, sent together ----
//
// libatspi asks one question per round trip (a child, then its name, then
// its state…), and each round trip waits for the other program's main
// thread. Menus are read here with the AT-SPI messages themselves on the
// library's own connection: all children of a menu at once ("GetChildren"),
// then the name, states and child count of every child, all sent
// before any reply is awaited, so a level costs about two round trips
// however many items it has.

struct ConnectionUnref {
    void operator()(DBusConnection* connection) const {
        if (connection) dbus_connection_unref(connection);
    }
};
using Connection = std::shared_ptr<DBusConnection>;

struct MessageUnref {
    void operator()(DBusMessage* message) const {
        if (message) dbus_message_unref(message);
    }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

// An object on the accessibility bus: its owner's name, its path and the
// connection to reach it.
struct ObjectRef {
    Connection connection;
    std::string bus;
    std::string path;
};

Message request(const ObjectRef& object, const char* interface, const char* method) {
    return Message(dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(), interface, method));
}

Message propertyRequest(const ObjectRef& object, const char* name) {
    Message message = request(object, propertiesInterface, "Get");
    if (!message) return message;
    const char* interface = accessibleInterface;
    dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    return message;
}

// Sends every request, then waits for every reply (each bounded by the
// call time limit, all running at once). A failed call gives nothing.
std::vector<Message> exchange(DBusConnection* connection, std::vector<Message> requests) {
    if (requests.empty()) return {};
    std::vector<DBusPendingCall*> pending(requests.size(), nullptr);
    const int timeout = static_cast<int>(AtspiAccessibleMenus::callTimeLimit.count());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i] || !dbus_connection_send_with_reply(connection, requests[i].get(), &pending[i], timeout)) {
            pending[i] = nullptr;
        }
    }
    dbus_connection_flush(connection);
    std::vector<Message> replies(requests.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i]) continue;
        dbus_pending_call_block(pending[i]);
        Message reply(dbus_pending_call_steal_reply(pending[i]));
        dbus_pending_call_unref(pending[i]);
        if (reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN) replies[i] = std::move(reply);
    }
    return replies;
}

// The first argument of a reply, looking through a variant (a property).
std::optional<DBusMessageIter> firstArgument(DBusMessage* reply) {
    DBusMessageIter iter;
    if (!reply || !dbus_message_iter_init(reply, &iter)) return std::nullopt;
    if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&iter, &inner);
        return inner;
    }
    return iter;
}

std::optional<std::string> stringIn(DBusMessage* reply) {
    auto iter = firstArgument(reply);
    if (!iter || dbus_message_iter_get_arg_type(&*iter) != DBUS_TYPE_STRING) return std::nullopt;
    const char* text = nullptr;
    dbus_message_iter_get_basic(&*iter, &text);
    return std::string(text ? text : "");
}

std::optional<std::int64_t> integerIn(DBusMessage* reply) {
    auto iter = firstArgument(reply);
    if (!iter) return std::nullopt;
    const int type = dbus_message_iter_get_arg_type(&*iter);
    if (type == DBUS_TYPE_INT32) {
        dbus_int32_t value = 0;
        dbus_message_iter_get_basic(&*iter, &value);
        return value;
    }
    if (type == DBUS_TYPE_UINT32) {
        dbus_uint32_t value = 0;
        dbus_message_iter_get_basic(&*iter, &value);
        return value;
    }
    return std::nullopt;
}

// "GetState": two 32-bit words of state bits.
std::optional<std::uint64_t> statesIn(DBusMessage* reply) {
    auto iter = firstArgument(reply);
    if (!iter || dbus_message_iter_get_arg_type(&*iter) != DBUS_TYPE_ARRAY) return std::nullopt;
    DBusMessageIter words;
    dbus_message_iter_recurse(&*iter, &words);
    std::uint64_t bits = 0;
    for (int shift = 0; shift < 64 && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32; shift += 32) {
        dbus_uint32_t word = 0;
        dbus_message_iter_get_basic(&words, &word);
        bits |= std::uint64_t{word} << shift;
        dbus_message_iter_next(&words);
    }
    return bits;
}

// A (bus name, object path) pair, as "GetChildren" and "GetChildAtIndex"
// give them; the null path names no object.
std::optional<ObjectRef> referenceIn(DBusMessageIter& pair, const ObjectRef& parent) {
    if (dbus_message_iter_get_arg_type(&pair) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&pair, &fields);
    const char* bus = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return std::nullopt;
    dbus_message_iter_get_basic(&fields, &bus);
    dbus_message_iter_next(&fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
    dbus_message_iter_get_basic(&fields, &path);
    if (!bus || !path || std::string_view(path) == "/org/a11y/atspi/null") return std::nullopt;
    // A child in another program is reached through the bus, not through a
    // direct connection to this one.
    Connection connection = parent.connection;
    if (parent.bus != bus) {
        DBusConnection* shared = atspi_get_a11y_bus();
        if (!shared) return std::nullopt;
        connection = Connection(dbus_connection_ref(shared), ConnectionUnref{});
    }
    return ObjectRef{std::move(connection), bus, path};
}

class AtspiMenuElement final : public MenuElement {
public:
    // What a parent learned about the element while reading its children.
    struct Facts {
        std::optional<std::string> name;
        std::optional<std::uint64_t> states;
        std::optional<std::int64_t> childCount;
        std::optional<std::int64_t> role;  // asked only for an only child
    };

    AtspiMenuElement(ObjectRef object, std::optional<Facts> facts) : object_(std::move(object)), facts_(std::move(facts)) {}

    std::optional<std::string> title() override {
        if (facts_) return facts_->name;
        return stringIn(exchangeOne(propertyRequest(object_, "Name")).get());
    }
    std::optional<bool> isEnabled() override {
        const auto states = facts_ ? facts_->states
                                   : statesIn(exchangeOne(request(object_, accessibleInterface, "GetState")).get());
        if (!states) return std::nullopt;
        return (*states & (std::uint64_t{1} << ATSPI_STATE_ENABLED)) != 0 ||
               (*states & (std::uint64_t{1} << ATSPI_STATE_SENSITIVE)) != 0;
    }
    std::vector<std::unique_ptr<MenuElement>> children() override {
        auto list = takeChildren();
        // An item and the submenu it opens, reported as two levels (the
        // role is asked only here: most menus have more than one child).
        if (list.size() == 1 && isMenuContainer(list[0]->role())) {
            const auto& inner = list[0]->facts_->name;
            if (!inner || inner->empty() || inner == title()) list = list[0]->takeChildren();
        }
        // A walk opens every submenu next. From the menu bar, the whole tree
        // below is read now, level by level, each level's questions all
        // sent at once: a few round trips however many menus there are.
        if (!facts_) readTree(list);
        std::vector<std::unique_ptr<MenuElement>> elements;
        elements.reserve(list.size());
        for (auto& child : list) elements.push_back(std::move(child));
        return elements;
    }
    bool press() override;

private:
    AtspiRole role() const {
        const auto role = facts_ && facts_->role
                              ? facts_->role
                              : integerIn(exchangeOne(request(object_, accessibleInterface, "GetRole")).get());
        return role ? static_cast<AtspiRole>(*role) : ATSPI_ROLE_INVALID;
    }
    Message exchangeOne(Message message) const {
        std::vector<Message> requests;
        requests.push_back(std::move(message));
        return std::move(exchange(object_.connection.get(), std::move(requests)).front());
    }

    using Children = std::vector<std::unique_ptr<AtspiMenuElement>>;

    std::vector<ObjectRef> childReferences() const;
    std::vector<ObjectRef> referencesIn(DBusMessage* getChildrenReply) const;
    // The children read ahead, else read now.
    Children takeChildren() {
        if (prefetched_) {
            Children list = std::move(*prefetched_);
            prefetched_.reset();
            return list;
        }
        auto references = childReferences();
        std::vector<std::pair<const ObjectRef*, std::vector<ObjectRef>>> families;
        families.emplace_back(&object_, std::move(references));
        return std::move(withFacts(families).front());
    }
    // The children of each parent, with their facts; every question of
    // every family on one connection is sent at once.
    static std::vector<Children> withFacts(
        const std::vector<std::pair<const ObjectRef*, std::vector<ObjectRef>>>& families);
    static void readTree(Children& list);

    ObjectRef object_;
    std::optional<Facts> facts_;
    std::optional<Children> prefetched_;
};

std::vector<ObjectRef> AtspiMenuElement::referencesIn(DBusMessage* reply) const {
    std::vector<ObjectRef> references;
    DBusMessageIter iter;
    if (!reply || !dbus_message_iter_init(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) {
        return references;
    }
    DBusMessageIter pairs;
    dbus_message_iter_recurse(&iter, &pairs);
    while (dbus_message_iter_get_arg_type(&pairs) == DBUS_TYPE_STRUCT) {
        if (auto child = referenceIn(pairs, object_)) references.push_back(std::move(*child));
        dbus_message_iter_next(&pairs);
    }
    return references;
}

void AtspiMenuElement::readTree(Children& list) {
    // Bounded in elements and in time (each call keeps its own limit too):
    // past either, the rest is read on demand as the walk goes.
    constexpr std::int64_t largestTree = 4000;
    const auto deadline = std::chrono::steady_clock::now() + AtspiAccessibleMenus::treeReadLimit;
    std::int64_t read = static_cast<std::int64_t>(list.size());
    std::vector<AtspiMenuElement*> frontier;
    for (auto& element : list) frontier.push_back(element.get());
    while (!frontier.empty() && std::chrono::steady_clock::now() < deadline) {
        std::vector<AtspiMenuElement*> parents;
        for (auto* element : frontier) {
            if (!element->facts_ || !element->facts_->childCount || *element->facts_->childCount <= 0) continue;
            if (element->object_.connection.get() != frontier.front()->object_.connection.get()) continue;
            if (read + *element->facts_->childCount > largestTree) break;
            read += *element->facts_->childCount;
            parents.push_back(element);
        }
        if (parents.empty()) return;
        std::vector<Message> requests;
        for (auto* parent : parents) requests.push_back(request(parent->object_, accessibleInterface, "GetChildren"));
        const auto replies = exchange(parents.front()->object_.connection.get(), std::move(requests));
        std::vector<AtspiMenuElement*> listed;
        std::vector<std::pair<const ObjectRef*, std::vector<ObjectRef>>> families;
        for (std::size_t i = 0; i < parents.size(); ++i) {
            // A program that cannot list children in one call is read on
            // demand.
            if (!replies[i]) continue;
            listed.push_back(parents[i]);
            families.emplace_back(&parents[i]->object_, parents[i]->referencesIn(replies[i].get()));
        }
        auto children = withFacts(families);
        frontier.clear();
        for (std::size_t i = 0; i < listed.size(); ++i) {
            for (auto& child : children[i]) frontier.push_back(child.get());
            listed[i]->prefetched_ = std::move(children[i]);
        }
    }
}

std::vector<ObjectRef> AtspiMenuElement::childReferences() const {
    std::vector<ObjectRef> references;
    if (facts_ && facts_->childCount && *facts_->childCount <= 0) return references;
    Message reply = exchangeOne(request(object_, accessibleInterface, "GetChildren"));
    if (reply) return referencesIn(reply.get());
    // A program without "GetChildren": each child by its index, all asked
    // at once.
    auto count = facts_ ? facts_->childCount : std::nullopt;
    if (!count) count = integerIn(exchangeOne(propertyRequest(object_, "ChildCount")).get());
    if (!count || *count <= 0) return references;
    std::vector<Message> requests;
    for (dbus_int32_t i = 0; i < static_cast<dbus_int32_t>(std::min<std::int64_t>(*count, 100000)); ++i) {
        Message message = request(object_, accessibleInterface, "GetChildAtIndex");
        if (message) dbus_message_append_args(message.get(), DBUS_TYPE_INT32, &i, DBUS_TYPE_INVALID);
        requests.push_back(std::move(message));
    }
    for (auto& answer : exchange(object_.connection.get(), std::move(requests))) {
        DBusMessageIter pair;
        if (!answer || !dbus_message_iter_init(answer.get(), &pair)) continue;
        if (auto child = referenceIn(pair, object_)) references.push_back(std::move(*child));
    }
    return references;
}

std::vector<AtspiMenuElement::Children> AtspiMenuElement::withFacts(
    const std::vector<std::pair<const ObjectRef*, std::vector<ObjectRef>>>& families) {
    // Name, states and child count of every child; the role too for an only
    // child (whether it is the submenu its parent opens).
    struct Question {
        std::size_t family, child;
        int fact;  // 0 name, 1 states, 2 child count, 3 role
    };
    std::vector<Question> questions;
    std::vector<Message> requests;
    std::vector<DBusConnection*> connections;
    for (std::size_t f = 0; f < families.size(); ++f) {
        const auto& references = families[f].second;
        for (std::size_t c = 0; c < references.size(); ++c) {
            const auto& child = references[c];
            const int facts = references.size() == 1 ? 4 : 3;
            for (int fact = 0; fact < facts; ++fact) {
                questions.push_back({f, c, fact});
                connections.push_back(child.connection.get());
                switch (fact) {
                case 0:
                    requests.push_back(propertyRequest(child, "Name"));
                    break;
                case 1:
                    requests.push_back(request(child, accessibleInterface, "GetState"));
                    break;
                case 2:
                    requests.push_back(propertyRequest(child, "ChildCount"));
                    break;
                default:
                    requests.push_back(request(child, accessibleInterface, "GetRole"));
                    break;
                }
            }
        }
    }
    // Questions on one connection are sent together (nearly always all);
    // otherwise one by one.
    std::vector<Message> replies;
    const bool oneConnection =
        std::all_of(connections.begin(), connections.end(), [&](DBusConnection* c) { return c == connections.front(); });
    if (oneConnection) {
        replies = exchange(connections.empty() ? nullptr : connections.front(), std::move(requests));
    } else {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            std::vector<Message> one;
            one.push_back(std::move(requests[i]));
            replies.push_back(std::move(exchange(connections[i], std::move(one)).front()));
        }
    }
    std::vector<std::vector<Facts>> facts(families.size());
    for (std::size_t f = 0; f < families.size(); ++f) facts[f].resize(families[f].second.size());
    for (std::size_t i = 0; i < questions.size(); ++i) {
        auto& fact = facts[questions[i].family][questions[i].child];
        DBusMessage* reply = replies[i].get();
        switch (questions[i].fact) {
        case 0:
            fact.name = stringIn(reply);
            break;
        case 1:
            fact.states = statesIn(reply);
            break;
        case 2:
            fact.childCount = integerIn(reply);
            break;
        default:
            fact.role = integerIn(reply);
            break;
        }
    }
    std::vector<Children> children(families.size());
    for (std::size_t f = 0; f < families.size(); ++f) {
        for (std::size_t c = 0; c < families[f].second.size(); ++c) {
            children[f].push_back(std::make_unique<AtspiMenuElement>(families[f].second[c], std::move(facts[f][c])));
        }
    }
    return children;
}

bool AtspiMenuElement::press() {
    const char* actionInterface = "org.a11y.atspi.Action";
    Message reply = exchangeOne(request(object_, actionInterface, "GetActions"));
    DBusMessageIter iter;
    if (!reply || !dbus_message_iter_init(reply.get(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) {
        return false;
    }
    // Each action is (name, description, key binding).
    std::vector<std::string> names;
    DBusMessageIter actions;
    dbus_message_iter_recurse(&iter, &actions);
    while (dbus_message_iter_get_arg_type(&actions) == DBUS_TYPE_STRUCT) {
        DBusMessageIter fields;
        dbus_message_iter_recurse(&actions, &fields);
        const char* name = nullptr;
        if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&fields, &name);
        names.emplace_back(name ? name : "");
        dbus_message_iter_next(&actions);
    }
    dbus_int32_t chosen = names.empty() ? -1 : 0;
    for (std::string_view wanted : {"click", "press", "activate"}) {
        const auto found = std::find(names.begin(), names.end(), wanted);
        if (found != names.end()) {
            chosen = static_cast<dbus_int32_t>(found - names.begin());
            break;
        }
    }
    if (chosen < 0) return false;
    Message doAction = request(object_, actionInterface, "DoAction");
    if (!doAction) return false;
    dbus_message_append_args(doAction.get(), DBUS_TYPE_INT32, &chosen, DBUS_TYPE_INVALID);
    Message done = exchangeOne(std::move(doAction));
    DBusMessageIter answer;
    if (!done || !dbus_message_iter_init(done.get(), &answer) || dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_BOOLEAN) {
        return false;
    }
    dbus_bool_t performed = false;
    dbus_message_iter_get_basic(&answer, &performed);
    return performed;
}

// The element's address, from the library's object.
std::optional<ObjectRef> referenceOf(AtspiAccessible* element) {
    AtspiObject* object = ATSPI_OBJECT(element);
    if (!object || !object->app || !object->app->bus_name || !object->path) return std::nullopt;
    DBusConnection* connection = object->app->bus ? object->app->bus : atspi_get_a11y_bus();
    if (!connection) return std::nullopt;
    return ObjectRef{Connection(dbus_connection_ref(connection), ConnectionUnref{}), object->app->bus_name, object->path};
}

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
        if (roleOf(element.get()) == ATSPI_ROLE_MENU_BAR) {
            auto reference = referenceOf(element.get());
            if (!reference) return nullptr;
            return std::make_unique<AtspiMenuElement>(std::move(*reference), std::nullopt);
        }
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
