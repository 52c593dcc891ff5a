/*
 * Plays the desktop portal on a bus connection with answers the test scripts. start() exports the
 * interfaces the options enable and then takes the bus name; GDBus passes method calls to
 * Impl::onCall, which picks a handler by method name. Most handlers work out a request path,
 * record the question under the mutex, reply with the path and then emit a Response signal on it.
 * Shortcut state lives in heldShortcuts, which CreateSession and BindShortcuts fill and
 * ListShortcuts, the registry and activate() read. The public methods take the same mutex to set
 * answers or copy records.
 */
#include "support/portal/StandInPortal.h"

#include "support/dbus/ServedBusConnection.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace tavrin::testing {

namespace {

// Also the prefix of every request and session path built below.
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";

constexpr const char* kShortcutsXml = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

constexpr const char* kFileChooserXml = R"xml(
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
)xml";

constexpr const char* kScreenshotXml = R"xml(
<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
)xml";

// CreateSession has the same shape here as in the shortcuts interface, so one handler can serve
// both.
constexpr const char* kScreenCastXml = R"xml(
<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SelectSources">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="OpenPipeWireRemote">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="h" name="fd" direction="out"/>
    </method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
)xml";

constexpr const char* kSettingsV2Xml = R"xml(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// ReadOne is absent here, so GDBus refuses a call to it with an unknown-method error before onCall
// is reached.
constexpr const char* kSettingsV1Xml = R"xml(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

constexpr const char* kRegistryXml = R"xml(
<node>
  <interface name="org.kde.kglobalaccel.Component">
    <method name="allShortcutInfos">
      <arg type="a(ssssssaiai)" name="infos" direction="out"/>
    </method>
  </interface>
</node>)xml";

// Exported once for each session, at the session's own path.
constexpr const char* kSessionXml = R"xml(
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

// Turns a unique bus name into a path element the way portals do: ":1.42" becomes "1_42". A client
// can thus work out its request path and subscribe to the Response before it makes the call.
std::string senderElement(const char* sender) {
    std::string element;
    for (const char* c = sender; *c; ++c) {
        if (*c != ':') element += *c == '.' ? '_' : *c;
    }
    return element;
}

// The looked-up text is borrowed from `options`, but the return copies it, so the caller may
// release `options` afterwards. A missing key or a value of another type gives the fallback.
std::string lookupString(GVariant* options, const char* key, const std::string& fallback) {
    const gchar* value = nullptr;
    if (g_variant_lookup(options, key, "&s", &value)) return value;
    return fallback;
}

// A Response kept back by holdBindAnswers(). The code is the one in force when the bind came, so a
// later answerBindsWith() does not change it.
struct HeldAnswer {
    std::string sender;
    std::string path;
    std::uint32_t code;
    GVariant* results;  // owned
};

}  // namespace

// Handed to GDBus as callback data by address, so it has to stay in one place on the heap while
// objects are registered.
struct StandInPortal::Impl {
    Options options;
    std::unique_ptr<ServedBusConnection> bus;
    GDBusConnection* connection = nullptr;  // the bus's
    std::vector<guint> registrations;
    std::vector<GDBusNodeInfo*> nodes;
    // Parsed once and shared by all session objects; the destructor releases it.
    GDBusNodeInfo* sessionNode = nullptr;
    // Incremented before use by activate(), so the first Activated signal carries 1001.
    std::uint64_t nextTimestamp = 1000;

    mutable std::mutex mutex;  // guards everything below
    // The first two sets act when a shortcut list is read from a call, so they must be filled
    // before the client binds. `keyless` is looked up on each registry query and so also affects
    // shortcuts already held.
    std::set<std::string> leftOut, withoutTrigger, keyless;
    // 0 is success. With another code the answer carries no shortcuts and the session's stored
    // list is left as it was.
    std::uint32_t bindCode = 0;
    bool hold = false;
    std::vector<HeldAnswer> held;
    std::vector<Bind> binds;
    std::vector<Bind> creations;
    // What each session holds, in creation order: id, trigger description.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> heldShortcuts;
    // An entry is removed when the client closes the session; activate() skips sessions that are
    // not in here.
    std::map<std::string, guint> openSessions;  // path → registration
    // Without a value, a read of the colour scheme gets the NotFound error.
    std::optional<std::uint32_t> colorScheme;
    std::map<std::pair<std::string, std::string>, bool> booleans;
    std::set<std::string> closed;
    // No value answers as if the user cancelled (code 1). An empty list is a success (code 0) with
    // no files.
    std::optional<std::vector<std::string>> openFileAnswer;
    std::vector<OpenFile> openFiles;
    std::optional<std::string> screenshotAnswer;
    std::vector<bool> screenshots;  // interactive, per request
    std::uint32_t startCode = 0;
    std::vector<StandInPortal::SelectSources> selections;

    // Objects are unregistered while the connection still exists, and the interface descriptions
    // are released only after the bus has stopped. Answers still held are dropped unsent, but
    // their references must be given back. After a failed open the lists are empty, so the null
    // connection is not used.
    ~Impl() {
        for (guint id : registrations) g_dbus_connection_unregister_object(connection, id);
        {
            std::lock_guard lock(mutex);
            for (auto& [path, id] : openSessions) g_dbus_connection_unregister_object(connection, id);
            for (HeldAnswer& answer : held) g_variant_unref(answer.results);
        }
        if (bus) bus->stop();
        for (GDBusNodeInfo* node : nodes) g_dbus_node_info_unref(node);
        if (sessionNode) g_dbus_node_info_unref(sessionNode);
    }

    // Sends the signal to the asking client alone. A floating `results` is consumed; of an owned
    // one only a further reference is taken, so a caller that holds its own must still release it.
    void respond(const std::string& sender, const std::string& path, std::uint32_t code, GVariant* results) {
        g_dbus_connection_emit_signal(connection, sender.c_str(), path.c_str(), "org.freedesktop.portal.Request",
                                      "Response", g_variant_new("(u@a{sv})", code, results), nullptr);
    }

    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                 const gchar* property, GError**, gpointer data) {
        // Reads the options without the lock: they are set before anything is exported and not
        // changed later.
        auto* self = static_cast<Impl*>(data);
        if (g_strcmp0(interface, "org.freedesktop.portal.ScreenCast") == 0) {
            if (g_strcmp0(property, "AvailableSourceTypes") == 0) {
                return g_variant_new_uint32(self->options.screenCastSources);
            }
            if (g_strcmp0(property, "AvailableCursorModes") == 0) {
                return g_variant_new_uint32(self->options.screenCastPointerModes);
            }
            // The interface declares three properties, so what remains here is its version.
            return g_variant_new_uint32(self->options.screenCastVersion);
        }
        const bool shortcuts = g_strcmp0(interface, kShortcuts) == 0;
        if (g_strcmp0(interface, "org.freedesktop.portal.FileChooser") == 0) {
            return g_variant_new_uint32(self->options.fileChooserVersion);
        }
        if (g_strcmp0(interface, "org.freedesktop.portal.Screenshot") == 0) {
            return g_variant_new_uint32(self->options.screenshotVersion);
        }
        // The other interfaces have returned by now, leaving the version of GlobalShortcuts or
        // Settings.
        return g_variant_new_uint32(shortcuts ? self->options.globalShortcutsVersion : self->options.settingsVersion);
    }

    static void onSessionCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant*,
                              GDBusMethodInvocation* invocation, gpointer data) {
        // Close is the only method of the session interface, so the method name is not checked;
        // the object path tells which session is meant.
        auto* self = static_cast<Impl*>(data);
        {
            std::lock_guard lock(self->mutex);
            auto found = self->openSessions.find(path);
            if (found != self->openSessions.end()) {
                // Removing the object during its own call does not stop the reply, which goes
                // through the invocation.
                g_dbus_connection_unregister_object(self->connection, found->second);
                self->openSessions.erase(found);
            }
            // The session's shortcuts stay in heldShortcuts; only its entry in openSessions is
            // gone.
            self->closed.insert(path);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Reads a(sa{sv}) into (id, preferred trigger) pairs; with `answer`,
    // also what the desktop binds of them (mutex held).
    std::vector<std::pair<std::string, std::string>> readShortcuts(
        GVariant* shortcuts, std::vector<std::pair<std::string, std::string>>* answer) {
        std::vector<std::pair<std::string, std::string>> asked;
        GVariantIter iter;
        g_variant_iter_init(&iter, shortcuts);
        const gchar* id = nullptr;
        GVariant* properties = nullptr;
        // `id` is borrowed from the list, while `properties` is a new reference on each turn and
        // must be released each time, after the trigger has been copied out.
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
            const std::string trigger = lookupString(properties, "preferred_trigger", "");
            g_variant_unref(properties);
            asked.emplace_back(id, trigger);
            // `asked` keeps the request as it came, `answer` what is granted. With a, b and c
            // asked for, a left out and b without trigger, `asked` has all three and `answer` has
            // b with an empty trigger and c with its own.
            if (answer && !leftOut.contains(id)) answer->emplace_back(id, withoutTrigger.contains(id) ? "" : trigger);
        }
        return asked;
    }

    // Builds the portal's list form, using the id as the description too. The result is floating,
    // so the builder it is added to takes it over.
    static GVariant* shortcutList(const std::vector<std::pair<std::string, std::string>>& shortcuts) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
        for (const auto& [id, description] : shortcuts) {
            GVariantBuilder answer;
            g_variant_builder_init(&answer, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&answer, "{sv}", "description", g_variant_new_string(id.c_str()));
            g_variant_builder_add(&answer, "{sv}", "trigger_description", g_variant_new_string(description.c_str()));
            // Adding the inner builder by address ends it, so it needs no end call of its own.
            g_variant_builder_add(&list, "(sa{sv})", id.c_str(), &answer);
        }
        return g_variant_builder_end(&list);
    }

    // Searches from the newest entry, so a session path used twice finds its latest list. The
    // pointer leads into heldShortcuts: use it only with the mutex held and before another session
    // is added.
    std::vector<std::pair<std::string, std::string>>* sessionShortcuts(const std::string& session) {
        for (auto it = heldShortcuts.rbegin(); it != heldShortcuts.rend(); ++it) {
            if (it->first == session) return &it->second;
        }
        return nullptr;
    }

    void listShortcuts(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
        const gchar* session = nullptr;
        GVariant* options = nullptr;
        g_variant_get(parameters, "(&o@a{sv})", &session, &options);
        // With sender ":1.42" and token "t1" this ends in "/request/1_42/t1"; without a token the
        // last element is "r".
        const std::string request = std::string(kPath) + "/request/" + senderElement(sender) + "/" +
                                    lookupString(options, "handle_token", "r");
        g_variant_unref(options);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        {
            std::lock_guard lock(mutex);
            const std::vector<std::pair<std::string, std::string>> none;
            auto* shortcuts = sessionShortcuts(session);
            // An unknown session is answered with an empty list and code 0, not with an error.
            g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutList(shortcuts ? *shortcuts : none));
        }
        // The reply goes out before the Response on the same connection, so the client learns the
        // request path before the signal for it arrives.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        respond(sender, request, 0, g_variant_builder_end(&results));
    }

    // Serves shortcut and screen cast sessions alike, so a screen cast session also gets an entry
    // in `creations` and an empty one in heldShortcuts.
    void createSession(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
        GVariant* options = g_variant_get_child_value(parameters, 0);
        const std::string element = senderElement(sender);
        const std::string request =
            std::string(kPath) + "/request/" + element + "/" + lookupString(options, "handle_token", "r");
        // Sessions have their own token and branch: sender ":1.42" with "s1" gives
        // "/session/1_42/s1" under the portal path.
        const std::string session =
            std::string(kPath) + "/session/" + element + "/" + lookupString(options, "session_handle_token", "s");
        {
            std::lock_guard lock(mutex);
            Bind creation{session, {}};
            std::vector<std::pair<std::string, std::string>> registered;
            // Shortcuts at creation are optional; without them the creation is recorded with an
            // empty list. The lookup returns a new reference, released after reading.
            if (GVariant* shortcuts = g_variant_lookup_value(options, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))) {
                creation.shortcuts = readShortcuts(shortcuts, &registered);
                g_variant_unref(shortcuts);
            }
            // `creations` still shows what was asked, but the session holds nothing until
            // BindShortcuts comes.
            if (!this->options.bindsAtCreation) registered.clear();
            // An entry is added even when it is empty, because bindShortcuts can only store its
            // result in an existing one.
            heldShortcuts.emplace_back(session, std::move(registered));
            creations.push_back(std::move(creation));
        }
        g_variant_unref(options);
        static const GDBusInterfaceVTable vtable = {&Impl::onSessionCall, nullptr, nullptr, {}};
        // The session object is exported before the reply, so the client can call Close as soon as
        // it knows the handle.
        const guint id = g_dbus_connection_register_object(connection, session.c_str(), sessionNode->interfaces[0],
                                                           &vtable, this, nullptr, nullptr);
        {
            std::lock_guard lock(mutex);
            openSessions[session] = id;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        // Sent as a plain string, not as an object path, so a client has to look it up as type
        // "s".
        g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
        respond(sender, request, 0, g_variant_builder_end(&results));
    }

    void bindShortcuts(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
        const gchar* session = nullptr;
        GVariant* shortcuts = nullptr;
        GVariant* options = nullptr;
        g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, nullptr, &options);
        const std::string request = std::string(kPath) + "/request/" + senderElement(sender) + "/" +
                                    lookupString(options, "handle_token", "r");
        g_variant_unref(options);

        // Held until the method returns: readShortcuts and sessionShortcuts need it, and bindCode
        // and hold cannot change halfway through one answer.
        std::lock_guard lock(mutex);
        std::vector<std::pair<std::string, std::string>> answered;
        Bind bind{session, readShortcuts(shortcuts, &answered)};
        g_variant_unref(shortcuts);
        // Recorded whatever the answer will be, so refused binds show up in binds() too.
        binds.push_back(std::move(bind));
        // Null when no session of that path was created; the bind is then answered, but nothing is
        // stored.
        auto* holds = sessionShortcuts(session);
        // A desktop that registers shortcuts at creation answers with what
        // the session already has; the others bind what they were given.
        if (this->options.bindsAtCreation) answered = holds ? *holds : std::vector<std::pair<std::string, std::string>>{};
        else if (holds && bindCode == 0) *holds = answered;

        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        // A refused bind gets an empty dictionary beside its code.
        if (bindCode == 0) g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutList(answered));
        // Turns the floating value into an owned reference, so that it can either be stored for
        // later or be sent and then released exactly once.
        GVariant* finished = g_variant_ref_sink(g_variant_builder_end(&results));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        if (hold) {
            // Only the Response is kept back; the method call has already been answered. The
            // reference to `finished` passes to the list, so it is not released here.
            held.push_back({sender, request, bindCode, finished});
            return;
        }
        respond(sender, request, bindCode, finished);
        g_variant_unref(finished);
    }

    void read(GVariant* parameters, GDBusMethodInvocation* invocation, bool wrapTwice) {
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &space, &key);
        std::optional<std::uint32_t> scheme;
        std::optional<bool> boolean;
        {
            std::lock_guard lock(mutex);
            // Both values are copied under the lock, and the reply is built from the copies after
            // it is dropped.
            scheme = colorScheme;
            if (auto found = booleans.find({space, key}); found != booleans.end()) boolean = found->second;
        }
        // Boolean settings are looked at first, so one stored under the colour scheme's key would
        // win over the scheme.
        if (boolean) {
            GVariant* value = g_variant_new_boolean(*boolean);
            // "(v)" below wraps once by itself. A value 1 thus arrives as a variant holding 1, or
            // with wrapTwice as a variant holding a variant holding 1, which the client must
            // unwrap twice.
            if (wrapTwice) value = g_variant_new_variant(value);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            return;
        }
        // Anything but the colour scheme is unknown here, and so is the scheme itself while it has
        // no value.
        if (g_strcmp0(space, kAppearance) != 0 || g_strcmp0(key, "color-scheme") != 0 || !scheme) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                       "Requested setting not found");
            return;
        }
        GVariant* value = g_variant_new_uint32(*scheme);
        if (wrapTwice) value = g_variant_new_variant(value);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    void openFile(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
        const gchar* title = nullptr;
        GVariant* options = nullptr;
        g_variant_get(parameters, "(&s&s@a{sv})", nullptr, &title, &options);
        OpenFile asked;
        asked.title = title;
        asked.acceptLabel = lookupString(options, "accept_label", "");
        gboolean flag = FALSE;
        // `flag` is shared by both lookups, which works because it is read only when the lookup
        // found a boolean; otherwise the field keeps its default.
        if (g_variant_lookup(options, "directory", "b", &flag)) asked.directory = flag;
        if (g_variant_lookup(options, "multiple", "b", &flag)) asked.multiple = flag;
        const gchar* folder = nullptr;
        // The folder comes as a byte array ending in a zero byte, not as a string, since paths
        // need not be UTF-8. The pointer is borrowed, so it is copied before the options are
        // released.
        if (g_variant_lookup(options, "current_folder", "^&ay", &folder)) asked.currentFolder = folder;
        const std::string request = std::string(kPath) + "/request/" + senderElement(sender) + "/" +
                                    lookupString(options, "handle_token", "r");
        g_variant_unref(options);
        std::optional<std::vector<std::string>> answer;
        {
            std::lock_guard lock(mutex);
            openFiles.push_back(std::move(asked));
            // Copied with the request still locked in, so a new script set meanwhile applies from
            // the next request on.
            answer = openFileAnswer;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (answer) {
            GVariantBuilder uris;
            g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
            for (const auto& uri : *answer) g_variant_builder_add(&uris, "s", uri.c_str());
            g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&uris));
        }
        // Code 1 tells the client that the user cancelled; the results are then empty.
        respond(sender, request, answer ? 0 : 1, g_variant_builder_end(&results));
    }

    void screenshot(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
        GVariant* options = nullptr;
        g_variant_get(parameters, "(&s@a{sv})", nullptr, &options);
        // Stays false when the client does not send the option, so a recorded false covers both
        // cases.
        gboolean interactive = FALSE;
        g_variant_lookup(options, "interactive", "b", &interactive);
        const std::string request = std::string(kPath) + "/request/" + senderElement(sender) + "/" +
                                    lookupString(options, "handle_token", "r");
        g_variant_unref(options);
        std::optional<std::string> answer;
        {
            std::lock_guard lock(mutex);
            screenshots.push_back(interactive);
            answer = screenshotAnswer;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (answer) g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(answer->c_str()));
        // Either the picture's URI with code 0, or no results with code 1 as for a cancelled
        // request.
        respond(sender, request, answer ? 0 : 1, g_variant_builder_end(&results));
    }

    void selectSources(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
        const gchar* session = nullptr;
        GVariant* options = nullptr;
        g_variant_get(parameters, "(&o@a{sv})", &session, &options);
        // `types` stays 0 when it is not sent. The pointer mode stays without a value instead, so
        // a test can tell a mode of 0 from none.
        StandInPortal::SelectSources selection{.session = session, .types = 0, .pointerMode = std::nullopt};
        g_variant_lookup(options, "types", "u", &selection.types);
        std::uint32_t mode = 0;
        if (g_variant_lookup(options, "cursor_mode", "u", &mode)) selection.pointerMode = mode;
        const std::string request = std::string(kPath) + "/request/" + senderElement(sender) + "/" +
                                    lookupString(options, "handle_token", "r");
        g_variant_unref(options);
        {
            std::lock_guard lock(mutex);
            selections.push_back(std::move(selection));
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        // An empty array has no element to take its type from, so the entry type must be given.
        respond(sender, request, 0, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
    }

    void startCast(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
        GVariant* options = nullptr;
        // The session handle and parent window are skipped: the stream offered is the same for any
        // session.
        g_variant_get(parameters, "(&o&s@a{sv})", nullptr, nullptr, &options);
        const std::string request = std::string(kPath) + "/request/" + senderElement(sender) + "/" +
                                    lookupString(options, "handle_token", "r");
        g_variant_unref(options);
        std::uint32_t code = 0;
        {
            std::lock_guard lock(mutex);
            code = startCode;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        // Streams are sent only on success; with another code the client gets an empty dictionary.
        if (code == 0) {
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&properties, "{sv}", "size", g_variant_new("(ii)", 1600, 1000));
            GVariantBuilder streams;
            g_variant_builder_init(&streams, G_VARIANT_TYPE("a(ua{sv})"));
            // A single stream of 1600 by 1000. The first value, 57, is where a client reads the
            // PipeWire node id.
            g_variant_builder_add(&streams, "(ua{sv})", 57u, &properties);
            g_variant_builder_add(&results, "{sv}", "streams", g_variant_builder_end(&streams));
        }
        respond(sender, request, code, g_variant_builder_end(&results));
    }

    // Answers with a descriptor directly, without a request path or Response signal.
    void openPipeWireRemote(GDBusMethodInvocation* invocation) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                              "no socket");
        }
        // The other end is closed right after these four bytes. They stay readable, so whoever
        // gets the descriptor reads "cast" and then end of file, which proves that it was passed
        // on.
        [[maybe_unused]] const auto written = ::write(ends[1], "cast", 4);
        ::close(ends[1]);
        GUnixFDList* descriptors = g_unix_fd_list_new();
        // The list duplicates the descriptor, so the local one is closed by us in any case.
        const gint index = g_unix_fd_list_append(descriptors, ends[0], nullptr);
        ::close(ends[0]);
        // The "h" value is an index into the descriptor list, not a descriptor. The call does not
        // take over the list, hence the release after it.
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), descriptors);
        g_object_unref(descriptors);
    }

    // The shortcut registry's view of the newest session: what another
    // component holds has no key.
    void allShortcutInfos(GDBusMethodInvocation* invocation) {
        GVariantBuilder infos;
        g_variant_builder_init(&infos, G_VARIANT_TYPE("a(ssssssaiai)"));
        {
            std::lock_guard lock(mutex);
            // Without a session the reply is an empty array. The newest is the last created, even
            // if it has been closed since.
            if (!heldShortcuts.empty()) {
                for (const auto& [id, trigger] : heldShortcuts.back().second) {
                    GVariantBuilder keys;
                    g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
                    // One number per shortcut: 0 for the ids given to leaveKeyless(), 1 for the
                    // others.
                    g_variant_builder_add(&keys, "i", keyless.contains(id) ? 0 : 1);
                    // The null for the last "ai" stands for an empty array.
                    g_variant_builder_add(&infos, "(ssssssaiai)", id.c_str(), id.c_str(), "lomantis", "lomantis",
                                          "default", "Default Context", &keys, nullptr);
                }
            }
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ssssssaiai))", &infos));
    }

    // The interface name is not looked at: CreateSession is the only method name that two of these
    // interfaces share, and its handler serves both.
    static void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (g_strcmp0(method, "allShortcutInfos") == 0) return self->allShortcutInfos(invocation);
        if (g_strcmp0(method, "OpenFile") == 0) return self->openFile(sender, parameters, invocation);
        if (g_strcmp0(method, "Screenshot") == 0) return self->screenshot(sender, parameters, invocation);
        if (g_strcmp0(method, "CreateSession") == 0) return self->createSession(sender, parameters, invocation);
        if (g_strcmp0(method, "SelectSources") == 0) return self->selectSources(sender, parameters, invocation);
        if (g_strcmp0(method, "Start") == 0) return self->startCast(sender, parameters, invocation);
        if (g_strcmp0(method, "OpenPipeWireRemote") == 0) return self->openPipeWireRemote(invocation);
        if (g_strcmp0(method, "BindShortcuts") == 0) return self->bindShortcuts(sender, parameters, invocation);
        if (g_strcmp0(method, "ListShortcuts") == 0) return self->listShortcuts(sender, parameters, invocation);
        if (g_strcmp0(method, "ReadOne") == 0) return self->read(parameters, invocation, false);
        // Only Read is left by now. With settings version 1 its value is wrapped twice, from
        // version 2 on it is wrapped like ReadOne's.
        self->read(parameters, invocation, self->options.settingsVersion < 2);
    }

    // Exports only the first interface of the XML, so each description must hold just one.
    bool exportInterface(const char* xml, const char* path = kPath) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        if (!node) return false;
        // Kept before the registration is tried, so the destructor also releases it when that
        // fails.
        nodes.push_back(node);
        static const GDBusInterfaceVTable vtable = {&Impl::onCall, &Impl::getProperty, nullptr, {}};
        const guint id = bus->registerObject(path, node->interfaces[0], &vtable, this);
        if (!id) return false;
        registrations.push_back(id);
        return true;
    }
};

StandInPortal::StandInPortal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because deleting the Impl needs its full type.
StandInPortal::~StandInPortal() = default;

std::unique_ptr<StandInPortal> StandInPortal::start(const std::string& busName, Options options) {
    auto impl = std::make_unique<Impl>();
    impl->bus = ServedBusConnection::open();
    if (!impl->bus) return nullptr;
    impl->connection = impl->bus->connection();
    // Set before any interface is exported, since getProperty may read the options from then on.
    impl->options = options;
    // A separate copy, because setColorScheme() changes it while the options stay as they were.
    impl->colorScheme = options.colorScheme;
    impl->sessionNode = g_dbus_node_info_new_for_xml(kSessionXml, nullptr);
    bool exported = true;
    // Version 0 leaves an interface out altogether, as on a desktop without it. After one failure
    // the && skips the remaining exports.
    if (options.globalShortcutsVersion > 0) exported = exported && impl->exportInterface(kShortcutsXml);
    // The registry sits at its own object path, not at the portal's, and exists only for desktops
    // that bind at creation.
    if (options.bindsAtCreation) exported = exported && impl->exportInterface(kRegistryXml, "/component/lomantis");
    if (options.settingsVersion > 0) {
        exported = exported && impl->exportInterface(options.settingsVersion >= 2 ? kSettingsV2Xml : kSettingsV1Xml);
    }
    if (options.fileChooserVersion > 0) exported = exported && impl->exportInterface(kFileChooserXml);
    if (options.screenshotVersion > 0) exported = exported && impl->exportInterface(kScreenshotXml);
    if (options.screenCastVersion > 0) exported = exported && impl->exportInterface(kScreenCastXml);
    // The name is taken last, so a client that sees it finds every interface in place. On failure
    // the Impl's destructor takes back what was exported.
    if (!exported || !impl->bus->serve(busName.c_str())) return nullptr;
    return std::unique_ptr<StandInPortal>(new StandInPortal(std::move(impl)));
}

void StandInPortal::leaveOut(const std::string& id) {
    std::lock_guard lock(impl_->mutex);
    impl_->leftOut.insert(id);
}

// The shortcut is still listed as bound, but with an empty trigger, and activate() does not fire
// it.
void StandInPortal::listWithoutTrigger(const std::string& id) {
    std::lock_guard lock(impl_->mutex);
    impl_->withoutTrigger.insert(id);
}

void StandInPortal::leaveKeyless(const std::string& id) {
    std::lock_guard lock(impl_->mutex);
    impl_->keyless.insert(id);
}

void StandInPortal::answerBindsWith(std::uint32_t code) {
    std::lock_guard lock(impl_->mutex);
    impl_->bindCode = code;
}

// Turning this off does not send what is already held; releaseBindAnswers() does that.
void StandInPortal::holdBindAnswers(bool hold) {
    std::lock_guard lock(impl_->mutex);
    impl_->hold = hold;
}

void StandInPortal::releaseBindAnswers() {
    std::vector<HeldAnswer> answers;
    {
        std::lock_guard lock(impl_->mutex);
        // Swapped out under the lock and sent without it, in the order the binds came. A second
        // call finds the list empty and sends nothing twice.
        answers.swap(impl_->held);
    }
    for (HeldAnswer& answer : answers) {
        impl_->respond(answer.sender, answer.path, answer.code, answer.results);
        // respond() took a reference of its own, so the one stored with the answer is given back
        // here.
        g_variant_unref(answer.results);
    }
}

std::vector<StandInPortal::Bind> StandInPortal::binds() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->binds;
}

// What clients asked for at creation, also when the desktop does not bind at that point.
std::vector<StandInPortal::Bind> StandInPortal::creations() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->creations;
}

std::set<std::string> StandInPortal::closedSessions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->closed;
}

bool StandInPortal::activate(const std::string& id) {
    std::string session;
    {
        std::lock_guard lock(impl_->mutex);
        auto& sessions = impl_->heldShortcuts;
        // Goes from the newest session back and stops at the first match, so if two open sessions
        // hold the same id, the newer one gets the signal.
        for (auto held = sessions.rbegin(); held != sessions.rend() && session.empty(); ++held) {
            if (!impl_->openSessions.contains(held->first)) continue;
            for (const auto& [bound, trigger] : held->second) {
                // A shortcut with an empty trigger has nothing the user could press, so it does
                // not count.
                if (bound == id && !trigger.empty()) session = held->first;
            }
        }
    }
    // False means that no signal was sent: the id is not bound, has no trigger, or its session is
    // closed.
    if (session.empty()) return false;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // No destination is given, so the signal is broadcast, unlike a Response; clients tell theirs
    // by the session handle.
    g_dbus_connection_emit_signal(impl_->connection, nullptr, kPath, kShortcuts, "Activated",
                                  g_variant_new("(osta{sv})", session.c_str(), id.c_str(),
                                                static_cast<guint64>(++impl_->nextTimestamp), &options),
                                  nullptr);
    return true;
}

void StandInPortal::setColorScheme(std::uint32_t value) {
    {
        std::lock_guard lock(impl_->mutex);
        // Stored before the signal goes out, so a client that reads the setting again on
        // SettingChanged gets the new value.
        impl_->colorScheme = value;
    }
    publishSetting(kAppearance, "color-scheme", value);
}

// Only emits the signal; what Read and ReadOne answer does not change. Called by itself, it can
// announce settings that cannot be read.
void StandInPortal::publishSetting(const std::string& space, const std::string& key, std::uint32_t value) {
    g_dbus_connection_emit_signal(impl_->connection, nullptr, kPath, kSettings, "SettingChanged",
                                  g_variant_new("(ssv)", space.c_str(), key.c_str(), g_variant_new_uint32(value)),
                                  nullptr);
}

void StandInPortal::answerOpenFileWith(std::optional<std::vector<std::string>> uris) {
    std::lock_guard lock(impl_->mutex);
    // Stays in force for all later requests until it is set again.
    impl_->openFileAnswer = std::move(uris);
}

std::vector<StandInPortal::OpenFile> StandInPortal::openFileRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->openFiles;
}

void StandInPortal::answerScreenshotWith(std::optional<std::string> uri) {
    std::lock_guard lock(impl_->mutex);
    impl_->screenshotAnswer = std::move(uri);
}

std::vector<bool> StandInPortal::screenshotRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->screenshots;
}

void StandInPortal::setBooleanSetting(const std::string& space, const std::string& key, bool value) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->booleans[{space, key}] = value;
    }
    // Emitted here and not through publishSetting(), which packs its value as an unsigned integer.
    g_dbus_connection_emit_signal(impl_->connection, nullptr, kPath, kSettings, "SettingChanged",
                                  g_variant_new("(ssv)", space.c_str(), key.c_str(), g_variant_new_boolean(value)),
                                  nullptr);
}

void StandInPortal::answerScreenCastStartWith(std::uint32_t code) {
    std::lock_guard lock(impl_->mutex);
    // Read when Start is called; any code but 0 makes the answer come without a stream.
    impl_->startCode = code;
}

std::vector<StandInPortal::SelectSources> StandInPortal::selectSourcesRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->selections;
}

}  // namespace tavrin::testing
