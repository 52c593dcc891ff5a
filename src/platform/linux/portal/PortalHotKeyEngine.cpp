#include "platform/linux/portal/PortalHotKeyEngine.h"

#include "core/base/StepTrace.h"

#include "platform/hotkeys/HotKeyHandlerTable.h"
#include "platform/linux/portal/PortalBus.h"
#include "platform/linux/portal/PortalShortcutTrigger.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tavrin::platform {

namespace {

HotKeyRegistrationError refusal(std::int32_t status) { return HotKeyRegistrationError{status}; }

// Every session of ours goes under this token where the desktop keeps the
// shortcuts of a session under its token.
constexpr const char* kSessionToken = "lomantis";

struct Binding {
    std::string trigger;
    std::vector<std::uint32_t> identifiers;
    bool bound = false;     // in the live session
    bool awaiting = false;  // in the set whose answer is outstanding
};

struct Press {
    std::string session;
    std::string id;
    std::uint64_t timestamp = 0;
};

// The shortcuts the desktop bound, from a BindShortcuts answer: those it
// lists, less those it lists without a trigger.
std::set<std::string> boundShortcuts(const PortalBus::Response& response) {
    std::set<std::string> ids;
    if (response.code != 0 || !response.results) return ids;
    VariantPtr shortcuts(g_variant_lookup_value(response.results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    if (!shortcuts) return ids;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts.get());
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        VariantPtr held(properties);
        const gchar* trigger = nullptr;
        if (g_variant_lookup(properties, "trigger_description", "&s", &trigger) && *trigger == '\0') continue;
        ids.insert(id);
    }
    return ids;
}

std::optional<std::string> sessionHandle(const PortalBus::Response& response) {
    if (response.code != 0 || !response.results) return std::nullopt;
    for (const GVariantType* type : {G_VARIANT_TYPE_STRING, G_VARIANT_TYPE_OBJECT_PATH}) {
        VariantPtr value(g_variant_lookup_value(response.results.get(), "session_handle", type));
        if (value) return std::string(g_variant_get_string(value.get(), nullptr));
    }
    return std::nullopt;
}

}  // namespace

struct PortalHotKeyEngine::State {
    enum class Outcome { answered, pending, failed };
    struct BindResult {
        Outcome outcome = Outcome::answered;
        std::vector<std::uint32_t> refused;
    };

    State(Executor& mainExecutor, Options options) : main(mainExecutor), options(std::move(options)) {}

    Executor& main;
    Options options;
    std::weak_ptr<State> self;
    std::unique_ptr<PortalBus> bus;
    std::uint32_t version = 0;
    HotKeyHandlerTable handlers;
    std::function<void(std::uint32_t)> lateRefusal;
    std::map<std::string, Binding> bindings;  // by shortcut id
    std::optional<std::string> liveSession;
    struct InFlight {
        std::string session;
        std::uint64_t serial = 0;
    };
    std::optional<InFlight> inFlight;
    std::uint64_t serial = 0;
    std::optional<Press> lastPress;
    // Whether the desktop registers shortcuts when it creates a session
    // (learnt from the first session); until then unknown.
    std::optional<bool> bindsAtCreation;
    // Registrations of a batch wait for its end and are bound in one session.
    bool batching = false;

    // --- main thread -------------------------------------------------------

    void onActivated(const Press& press) {
        if (press.session != liveSession && (!inFlight || press.session != inFlight->session)) return;
        auto found = bindings.find(press.id);
        if (found == bindings.end()) return;
        // The same press reported by both sessions of a change counts once.
        if (lastPress && lastPress->id == press.id && lastPress->timestamp == press.timestamp &&
            lastPress->session != press.session) {
            return;
        }
        lastPress = press;
        const auto identifiers = found->second.identifiers;  // a handler may change the table
        for (std::uint32_t identifier : identifiers) {
            if (handlers.dispatch(identifier)) return;
        }
    }

    void report(const std::vector<std::uint32_t>& refused) {
        for (std::uint32_t identifier : refused) {
            if (lateRefusal) lateRefusal(identifier);
        }
    }

    // Posts `work` to the main thread if the engine is still there then.
    void later(std::function<void(State&)> work) {
        main.post([weak = self, work = std::move(work)] {
            if (auto state = weak.lock()) work(*state);
        });
    }

    void close(const std::string& session) { bus->send(session.c_str(), PortalBus::kSessionInterface, "Close", nullptr); }

    void forgetEverything() {
        if (liveSession) close(*liveSession);
        if (inFlight) close(inFlight->session);
        liveSession.reset();
        inFlight.reset();
        bindings.clear();
    }

    // Drops the binding and hands back its identifiers.
    void refuse(std::map<std::string, Binding>::iterator binding, std::vector<std::uint32_t>& refused) {
        refused.insert(refused.end(), binding->second.identifiers.begin(), binding->second.identifiers.end());
        bindings.erase(binding);
    }

    // A new session, or nothing when the portal failed or did not answer in time.
    std::optional<std::string> createSession(const std::string& sessionToken) {
        auto outcome = bus->request(
            kInterface, "CreateSession",
            [&](const std::string& token) {
                GVariantBuilder options;
                g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
                g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                      g_variant_new_string(sessionToken.c_str()));
                // Desktops that register a session's shortcuts when it is
                // created (Plasma 5.27) take them from here.
                g_variant_builder_add(&options, "{sv}", "shortcuts", shortcutList());
                return g_variant_new("(a{sv})", &options);
            },
            // No person is asked for a session: its answer gets a call's bound.
            this->options.callTimeout, this->options.callTimeout,
            [weak = self, main = &main](PortalBus::Response response) {
                // Too late to be used: close it again.
                auto session = sessionHandle(response);
                if (!session) return;
                main->post([weak, session = *session] {
                    if (auto state = weak.lock()) state->close(session);
                });
            });
        if (!outcome || !*outcome) return std::nullopt;
        return sessionHandle(**outcome);
    }

    // The set in use, as the portal takes it: id, description, preferred trigger.
    GVariant* shortcutList() {
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        for (const auto& [id, binding] : bindings) {
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
            const std::string description = "Lomantis " + binding.trigger;
            g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(description.c_str()));
            g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                  g_variant_new_string(binding.trigger.c_str()));
            g_variant_builder_add(&shortcuts, "(sa{sv})", id.c_str(), &properties);
        }
        return g_variant_builder_end(&shortcuts);
    }

    // The session's shortcuts when the desktop registered them as it created
    // the session (some of the set listed, bound or not); nothing when it
    // waits for BindShortcuts. Learns which kind of desktop this is.
    std::optional<PortalBus::Response> listedAtCreation(const std::string& session) {
        auto outcome = bus->request(
            kInterface, "ListShortcuts",
            [&](const std::string& token) {
                GVariantBuilder options;
                g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
                return g_variant_new("(oa{sv})", session.c_str(), &options);
            },
            options.callTimeout, options.callTimeout, [](PortalBus::Response) {});
        if (!outcome || !*outcome || (**outcome).code != 0 || !(**outcome).results) return std::nullopt;
        bool listsOurs = false;
        VariantPtr shortcuts(
            g_variant_lookup_value((**outcome).results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
        if (shortcuts) {
            GVariantIter iter;
            g_variant_iter_init(&iter, shortcuts.get());
            const gchar* id = nullptr;
            while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, nullptr)) listsOurs = listsOurs || bindings.contains(id);
        }
        bindsAtCreation = listsOurs;
        if (!listsOurs) return std::nullopt;
        return std::move(**outcome);
    }

    // The shortcuts of our component that the shortcut registry keeps
    // without a key (another component has it); none where there is no
    // such registry or it does not know the component.
    std::set<std::string> keylessInRegistry() {
        std::set<std::string> keyless;
        const std::string path = std::string("/component/") + kSessionToken;
        auto reply = bus->callService(options.keyRegistryName.c_str(), path.c_str(), "org.kde.kglobalaccel.Component",
                                      "allShortcutInfos", nullptr, options.callTimeout);
        if (!reply || !g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(a(ssssssaiai))"))) return keyless;
        VariantPtr infos(g_variant_get_child_value(reply->get(), 0));
        GVariantIter iter;
        g_variant_iter_init(&iter, infos.get());
        const gchar* id = nullptr;
        GVariant* keys = nullptr;
        while (g_variant_iter_next(&iter, "(&ssssss@aiai)", &id, nullptr, nullptr, nullptr, nullptr, nullptr, &keys,
                                   nullptr)) {
            VariantPtr held(keys);
            bool hasKey = false;
            GVariantIter keyIter;
            g_variant_iter_init(&keyIter, keys);
            gint32 key = 0;
            while (g_variant_iter_next(&keyIter, "i", &key)) hasKey = hasKey || key != 0;
            if (!hasKey) keyless.insert(id);
        }
        return keyless;
    }

    GVariant* bindParameters(const std::string& session, const std::string& token) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        return g_variant_new("(o@a(sa{sv})sa{sv})", session.c_str(), shortcutList(), "", &options);
    }

    // Binds every combination in use in a fresh session.
    BindResult bindAll(std::chrono::milliseconds wait) {
        BindResult result;
        std::erase_if(bindings, [](const auto& entry) { return entry.second.identifiers.empty(); });
        if (bindings.empty()) return result;
        // A desktop that registers the shortcuts of a session when it is
        // created keeps them under the session's token, across runs too: the
        // set always goes to the same token, so the previous session is
        // closed first. Elsewhere the previous session stays until the new
        // one is bound, so that a refused change keeps the keys that worked.
        std::string token = bus->newToken();
        if (!liveSession || bindsAtCreation.value_or(false)) {
            token = kSessionToken;
            if (liveSession) {
                close(*liveSession);
                liveSession.reset();
                for (auto& [id, binding] : bindings) binding.bound = false;
            }
        }
        auto session = createSession(token);
        if (!session) {
            result.outcome = Outcome::failed;
            dropUnbound(result.refused);
            return result;
        }
        for (auto& [id, binding] : bindings) binding.awaiting = true;
        if (bindsAtCreation.value_or(true)) {
            if (auto listed = listedAtCreation(*session)) {
                std::set<std::string> accepted = boundShortcuts(*listed);
                for (const std::string& id : keylessInRegistry()) accepted.erase(id);
                result.refused = applyAnswer(*session, accepted);
                return result;
            }
        }
        const std::uint64_t bindSerial = ++serial;
        auto outcome = bus->request(
            kInterface, "BindShortcuts", [&](const std::string& token) { return bindParameters(*session, token); },
            options.callTimeout, wait,
            [weak = self, main = &main, bindSerial, session = *session](PortalBus::Response response) {
                auto shared = std::make_shared<PortalBus::Response>(std::move(response));
                main->post([weak, bindSerial, session, shared] {
                    if (auto state = weak.lock()) state->onLateAnswer(bindSerial, session, std::move(*shared));
                });
            });
        if (!outcome) {
            close(*session);
            result.outcome = Outcome::failed;
            dropUnbound(result.refused);
            return result;
        }
        if (!*outcome) {
            inFlight = InFlight{*session, bindSerial};
            result.outcome = Outcome::pending;
            return result;
        }
        result.refused = applyAnswer(*session, **outcome);
        return result;
    }

    // After a failed bind: what is not bound in the live session is gone.
    void dropUnbound(std::vector<std::uint32_t>& refused) {
        for (auto it = bindings.begin(); it != bindings.end();) {
            it->second.awaiting = false;
            auto next = std::next(it);
            if (!it->second.bound) refuse(it, refused);
            it = next;
        }
    }

    // Takes the desktop's answer for the set bound in `session`; answers the
    // identifiers that lost their key.
    std::vector<std::uint32_t> applyAnswer(const std::string& session, const PortalBus::Response& response) {
        return applyAnswer(session, boundShortcuts(response));
    }

    std::vector<std::uint32_t> applyAnswer(const std::string& session, const std::set<std::string>& accepted) {
        std::vector<std::uint32_t> refused;
        if (accepted.empty()) {
            // Nothing of the set was bound: the previous session stays.
            close(session);
            for (auto it = bindings.begin(); it != bindings.end();) {
                auto next = std::next(it);
                if (it->second.awaiting) {
                    it->second.awaiting = false;
                    if (!it->second.bound) refuse(it, refused);
                }
                it = next;
            }
            return refused;
        }
        if (liveSession && *liveSession != session) close(*liveSession);
        liveSession = session;
        for (auto it = bindings.begin(); it != bindings.end();) {
            auto next = std::next(it);
            if (it->second.awaiting) {
                it->second.awaiting = false;
                it->second.bound = accepted.contains(it->first);
                if (!it->second.bound) refuse(it, refused);
            } else {
                it->second.bound = false;  // queued after the bind began: bound with the next set
            }
            it = next;
        }
        return refused;
    }

    void onLateAnswer(std::uint64_t bindSerial, const std::string& session, PortalBus::Response response) {
        if (!inFlight || inFlight->serial != bindSerial) {
            if (response.code == 0) close(session);  // everything was forgotten meanwhile
            return;
        }
        inFlight.reset();
        report(applyAnswer(session, response));
        const bool queued = std::ranges::any_of(bindings, [](const auto& entry) {
            return !entry.second.bound && !entry.second.identifiers.empty();
        });
        if (queued) report(bindAll(std::chrono::milliseconds(0)).refused);
    }

    std::expected<void, HotKeyRegistrationError> registerHotKey(const HotKeyConfiguration& configuration,
                                                                std::uint32_t identifier) {
        const auto trigger = portalShortcutTrigger(configuration);
        if (!trigger) return std::unexpected(refusal(HotKeyRegistrationError::kHotKeyInvalid));
        const std::string id = portalShortcutId(*trigger);
        auto [entry, added] = bindings.try_emplace(id, Binding{.trigger = *trigger});
        entry->second.identifiers.push_back(identifier);
        // Bound, being decided, or queued behind the outstanding answer.
        if (entry->second.bound || entry->second.awaiting || inFlight || batching) return {};

        BindResult result = bindAll(options.answerWait);
        if (result.outcome == Outcome::pending) return {};
        const bool mine = std::erase(result.refused, identifier) > 0;
        if (!result.refused.empty()) {
            later([others = std::move(result.refused)](State& state) { state.report(others); });
        }
        if (!mine) return {};
        return std::unexpected(refusal(result.outcome == Outcome::failed ? HotKeyRegistrationError::kNoDisplay
                                                                         : HotKeyRegistrationError::kNotBound));
    }

    void endBatch() {
        if (!batching) return;
        batching = false;
        if (inFlight) return;  // what was queued is bound once the answer comes
        const bool queued = std::ranges::any_of(bindings, [](const auto& entry) {
            return !entry.second.bound && !entry.second.identifiers.empty();
        });
        if (queued) report(bindAll(options.answerWait).refused);
    }

    void unregisterHotKey(std::uint32_t identifier) {
        bool anyLeft = false;
        for (auto& [id, binding] : bindings) {
            std::erase(binding.identifiers, identifier);
            anyLeft = anyLeft || !binding.identifiers.empty();
        }
        if (!anyLeft) forgetEverything();
    }
};

PortalHotKeyEngine::PortalHotKeyEngine(std::shared_ptr<State> state) : state_(std::move(state)) {}

PortalHotKeyEngine::~PortalHotKeyEngine() { state_->forgetEverything(); }

std::expected<std::unique_ptr<PortalHotKeyEngine>, std::string> PortalHotKeyEngine::make(Executor& mainExecutor,
                                                                                       Options options) {
    auto state = std::make_shared<State>(mainExecutor, std::move(options));
    state->self = state;
    std::weak_ptr<State> weak = state;
    Executor* main = &mainExecutor;
    auto activated = [weak, main](const char*, GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        const gchar* session = nullptr;
        const gchar* id = nullptr;
        guint64 timestamp = 0;
        g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
        traceStep("hotkey-received");
        main->post([weak, press = Press{session, id, timestamp}] {
            if (auto alive = weak.lock()) alive->onActivated(press);
        });
    };
    auto bus = PortalBus::connect(state->options.portalName, {{kInterface, "Activated", activated}});
    if (!bus) return std::unexpected(bus.error());
    state->bus = std::move(*bus);
    auto version = state->bus->version(kInterface, state->options.callTimeout);
    if (!version) return std::unexpected("the desktop offers no global shortcuts portal: " + version.error().message);
    state->version = *version;
    return std::unique_ptr<PortalHotKeyEngine>(new PortalHotKeyEngine(std::move(state)));
}

std::expected<std::unique_ptr<PortalHotKeyEngine>, std::string> PortalHotKeyEngine::make(Executor& mainExecutor) {
    return make(mainExecutor, Options{});
}

std::uint32_t PortalHotKeyEngine::interfaceVersion() const { return state_->version; }

void PortalHotKeyEngine::setLateRefusalHandler(std::function<void(std::uint32_t identifier)> handler) {
    state_->lateRefusal = std::move(handler);
}

std::expected<HotKeyEngine::HandlerId, HotKeyRegistrationError> PortalHotKeyEngine::installHandler(Handler handler) {
    return state_->handlers.add(std::move(handler));
}

void PortalHotKeyEngine::removeHandler(HandlerId handler) { state_->handlers.remove(handler); }

std::expected<void, HotKeyRegistrationError> PortalHotKeyEngine::registerHotKey(
    const HotKeyConfiguration& configuration, std::uint32_t identifier) {
    return state_->registerHotKey(configuration, identifier);
}

void PortalHotKeyEngine::unregisterHotKey(std::uint32_t identifier) { state_->unregisterHotKey(identifier); }

void PortalHotKeyEngine::beginBatch() { state_->batching = true; }

void PortalHotKeyEngine::endBatch() { state_->endBatch(); }

}  // namespace tavrin::platform
