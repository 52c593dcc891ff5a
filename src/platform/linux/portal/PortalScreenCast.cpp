/*
 * Obtains a screen cast from the desktop portal and hands back an object that grabs images from
 * it. startCast sends CreateSession, SelectSources and Start in turn, each from the main-thread
 * handler of the answer before it, then fetches a PipeWire descriptor and opens the frames on
 * opener_. An Attempt carries the completion and the session path through these steps. A step that
 * fails ends in finish(), which closes the session and answers once. On success the session passes
 * to CastFrames, which closes it when the frames are let go.
 */
#include "platform/linux/portal/PortalScreenCast.h"

#include "platform/linux/portal/PortalBus.h"

#include <unistd.h>

#include <chrono>
#include <utility>

namespace tavrin::platform {

namespace {

using namespace std::chrono_literals;

constexpr const char* kScreenCastInterface = "org.freedesktop.portal.ScreenCast";
// One value with two uses: the bit tested in AvailableCursorModes and the mode sent as
// cursor_mode.
constexpr std::uint32_t kHiddenPointer = 1;

// An empty path means that no session exists yet or that it has been handed on, so nothing is
// sent.
void closeCastSession(PortalBus& bus, const std::string& session) {
    if (!session.empty()) bus.send(session.c_str(), PortalBus::kSessionInterface, "Close", nullptr);
}

// The frames of a granted cast; letting them go ends the cast.
class CastFrames final : public ScreenGrabbing {
public:
    // Shares ownership of the bus, so the session can still be closed after the PortalScreenCast
    // that made it is gone.
    CastFrames(std::unique_ptr<ScreenGrabbing> frames, std::shared_ptr<PortalBus> bus, std::string session)
        : frames_(std::move(frames)), bus_(std::move(bus)), session_(std::move(session)) {}
    ~CastFrames() override {
        // The frames go first, so nothing is still reading from the cast when its session is
        // closed.
        frames_.reset();
        closeCastSession(*bus_, session_);
    }

    std::optional<ScreenImage> grab(std::int64_t x, std::int64_t y, std::int64_t width,
                                    std::int64_t height) override {
        return frames_->grab(x, y, width, height);
    }
    bool blendsTranslucentWindows() override { return frames_->blendsTranslucentWindows(); }

private:
    std::unique_ptr<ScreenGrabbing> frames_;
    std::shared_ptr<PortalBus> bus_;
    std::string session_;
};

// Ends the builder, so callers add their own options before calling this. The result is a floating
// reference that the g_variant_new around it takes over.
GVariant* castOptionsWithToken(const std::string& token, GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    return g_variant_builder_end(&options);
}

}  // namespace

// Held by the handlers of the step in progress; current_ only watches it, so that the destructor
// can find a session that is still open.
struct PortalScreenCast::Attempt {
    std::function<void(ScreenCastAnswer)> completion;
    std::string session;  // the session's object path, once created
    bool finished = false;
};

PortalScreenCast::PortalScreenCast(Executor& main, std::shared_ptr<PortalBus> bus, FrameOpener openFrames,
                                   Source source, bool hidesPointer)
    : main_(main),
      bus_(std::move(bus)),
      openFrames_(std::move(openFrames)),
      source_(source),
      hidesPointer_(hidesPointer) {}

// An attempt still under way gets its session closed but no answer: with *alive_ false, jobs
// already posted to the main thread drop out before they use this object or the completion.
PortalScreenCast::~PortalScreenCast() {
    *alive_ = false;
    opener_.shutdown();
    // A finished attempt is skipped because finish() has closed its session or CastFrames owns it
    // by then.
    if (const auto attempt = current_.lock(); attempt && !attempt->finished) closeCastSession(*bus_, attempt->session);
}

// Gives null when the bus cannot be reached, the portal lacks the interface, or it does not offer
// the requested source type. The queries run one after the other on the calling thread, each with
// a bound of 2 s.
std::unique_ptr<PortalScreenCast> PortalScreenCast::connect(Executor& main, FrameOpener openFrames, Source source,
                                                            std::string portalName) {
    auto bus = PortalBus::connect(std::move(portalName), {});
    if (!bus) return nullptr;
    if (!(*bus)->version(kScreenCastInterface, 2s)) return nullptr;
    // A failed call or a value of another type reads as 0, that is, no bits set. For
    // AvailableSourceTypes this makes connect give null; for AvailableCursorModes it only turns
    // pointer hiding off.
    auto property = [&](const char* name) -> std::uint32_t {
        auto reply = (*bus)->call(PortalBus::kDesktopPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", kScreenCastInterface, name), 2s);
        if (!reply) return 0;
        VariantPtr value;
        {
            // The "(v)" format unpacks the variant and returns a new reference, which VariantPtr
            // then releases.
            GVariant* inner = nullptr;
            g_variant_get(reply->get(), "(v)", &inner);
            value.reset(inner);
        }
        return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value.get())
                                                                                 : 0;
    };
    // The property is a bit mask: with 3 on offer, a source of value 2 passes (3 & 2 = 2), while
    // one of value 4 gives 0 and null.
    if (!(property("AvailableSourceTypes") & static_cast<std::uint32_t>(source))) return nullptr;
    const bool hidesPointer = property("AvailableCursorModes") & kHiddenPointer;
    return std::unique_ptr<PortalScreenCast>(
        new PortalScreenCast(main, std::shared_ptr<PortalBus>(std::move(*bus)), std::move(openFrames), source,
                             hidesPointer));
}

struct PortalScreenCast::Requests {
    // Sends one portal request; `next` gets its answer on the main thread
    // while `self` lives.
    static void ask(PortalScreenCast& self, const char* method,
                    std::function<GVariant*(const std::string& token)> parameters,
                    const std::shared_ptr<Attempt>& attempt, std::function<void(PortalBus::Response)> next);
};

// An answer may come later through the callback or at once in *sent. Both go through `answer`,
// which posts, so `next` never runs inside ask. A request that could not be sent finishes the
// attempt with the default answer.
void PortalScreenCast::Requests::ask(PortalScreenCast& self, const char* method,
                                     std::function<GVariant*(const std::string& token)> parameters,
                                     const std::shared_ptr<Attempt>& attempt,
                                     std::function<void(PortalBus::Response)> next) {
    Executor* main = &self.main_;
    std::weak_ptr<bool> alive = self.alive_;
    auto shared = std::make_shared<std::function<void(PortalBus::Response)>>(std::move(next));
    auto answer = [main, alive, shared](PortalBus::Response response) {
        main->post([alive, shared, response = std::make_shared<PortalBus::Response>(std::move(response))] {
            const auto token = alive.lock();
            // Checked on the main thread, where the destructor clears the flag, because the
            // handlers passed as `next` use the object through a plain `this`.
            if (token && *token) (*shared)(std::move(*response));
        });
    };
    // The desktop's dialog waits for a person: never wait for it here.
    auto sent = self.bus_->request(kScreenCastInterface, method, parameters, 5s, 0ms, answer);
    if (!sent) return self.finish(attempt, {});
    if (*sent) answer(std::move(**sent));
}

void PortalScreenCast::startCast(std::function<void(ScreenCastAnswer)> completion) {
    auto attempt = std::make_shared<Attempt>();
    attempt->completion = std::move(completion);
    current_ = attempt;
    // Names the session. The token handed to the parameters function is a separate one, for the
    // request itself.
    const std::string sessionToken = bus_->newToken();
    Requests::ask(
        *this, "CreateSession",
        [sessionToken](const std::string& token) -> GVariant* {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                  g_variant_new_string(sessionToken.c_str()));
            return g_variant_new("(@a{sv})", castOptionsWithToken(token, options));
        },
        attempt,
        [this, attempt](PortalBus::Response response) {
            const gchar* session = nullptr;
            if (response.code != 0 || !response.results ||
                !g_variant_lookup(response.results.get(), "session_handle", "&s", &session) || !session) {
                return finish(attempt, {});
            }
            // `session` points into response.results, so the path is copied before the response
            // goes. From here on finish() and the destructor have a session to close.
            attempt->session = session;
            selectSources(attempt);
        });
}

void PortalScreenCast::selectSources(const std::shared_ptr<Attempt>& attempt) {
    Requests::ask(
        *this, "SelectSources",
        [session = attempt->session, source = static_cast<std::uint32_t>(source_),
         hidesPointer = hidesPointer_](const std::string& token) -> GVariant* {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(source));
            // One source only, which is why start() reads just the first stream.
            g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
            // Sent only when the portal offers this mode; otherwise the choice is left to the
            // portal's default.
            if (hidesPointer) g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(kHiddenPointer));
            return g_variant_new("(o@a{sv})", session.c_str(), castOptionsWithToken(token, options));
        },
        attempt,
        [this, attempt](PortalBus::Response response) {
            // Any other code fails the attempt, 1 included; only Start reports a cancellation as
            // such.
            if (response.code != 0) return finish(attempt, {});
            start(attempt);
        });
}

void PortalScreenCast::start(const std::shared_ptr<Attempt>& attempt) {
    Requests::ask(
        *this, "Start",
        [session = attempt->session](const std::string& token) -> GVariant* {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            return g_variant_new("(os@a{sv})", session.c_str(), "", castOptionsWithToken(token, options));
        },
        attempt,
        [this, attempt](PortalBus::Response response) {
            // Code 1 means that the person cancelled. It is kept apart from the other failures,
            // which get the default answer.
            if (response.code == 1) return finish(attempt, {.kind = ScreenCastAnswer::Kind::cancelled, .frames = {}});
            GVariant* streams = nullptr;
            if (response.code != 0 || !response.results ||
                !(streams = g_variant_lookup_value(response.results.get(), "streams", G_VARIANT_TYPE("a(ua{sv})")))) {
                return finish(attempt, {});
            }
            // The lookup returned a new reference; holding it here releases it on each way out
            // below.
            VariantPtr held(streams);
            if (g_variant_n_children(streams) < 1) return finish(attempt, {});
            std::uint32_t node = 0;
            // Only the node id is wanted; the null pointer skips the stream's properties.
            g_variant_get_child(streams, 0, "(u@a{sv})", &node, nullptr);
            openFrames(attempt, node);
        });
}

// Runs on the main thread, and the call for the descriptor may hold it for up to 5 s. Only the
// opening of the frames moves to opener_.
void PortalScreenCast::openFrames(const std::shared_ptr<Attempt>& attempt, std::uint32_t nodeId) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    auto remote = bus_->callForDescriptors(PortalBus::kDesktopPath, kScreenCastInterface, "OpenPipeWireRemote",
                                           g_variant_new("(o@a{sv})", attempt->session.c_str(),
                                                         g_variant_builder_end(&options)),
                                           5s);
    if (!remote) return finish(attempt, {});
    int fd = -1;
    if (g_variant_is_of_type(remote->answer.get(), G_VARIANT_TYPE("(h)"))) {
        gint32 index = -1;
        // An "h" value is an index into the descriptors sent along with the message, not a
        // descriptor, hence the range check before it is used.
        g_variant_get(remote->answer.get(), "(h)", &index);
        if (index >= 0 && static_cast<std::size_t>(index) < remote->descriptors.size()) {
            // Taking the descriptor leaves -1 in its place, so the loop below closes the others
            // but not this one. With descriptors {17, 18} and index 0, fd becomes 17, the list
            // {-1, 18}, and 18 is closed.
            fd = std::exchange(remote->descriptors[static_cast<std::size_t>(index)], -1);
        }
    }
    for (int other : remote->descriptors) {
        if (other >= 0) ::close(other);
    }
    if (fd < 0) return finish(attempt, {});
    Executor* main = &main_;
    std::weak_ptr<bool> alive = alive_;
    // The job works on a copy of the open function and only passes `this` along; the object itself
    // is used back on the main thread, after the alive check.
    opener_.post([this, main, alive, attempt, fd, nodeId, open = openFrames_] {
        auto frames = open(fd, nodeId);
        auto opened = std::make_shared<decltype(frames)>(std::move(frames));
        main->post([this, alive, attempt, opened] {
            const auto token = alive.lock();
            if (!token || !*token) return;  // the session was closed with this object
            // Opening can fail in two ways: no result, or a result that holds a null pointer.
            if (!*opened || !**opened) return finish(attempt, {});
            // CastFrames copies the session path before it is cleared. Without the clearing,
            // finish() would close the session that is being granted.
            auto frames = std::make_shared<CastFrames>(std::move(**opened), bus_, attempt->session);
            attempt->session.clear();  // the frames close it now
            finish(attempt, {.kind = ScreenCastAnswer::Kind::granted, .frames = std::move(frames)});
        });
    });
}

// Later calls for the same attempt return at once, so the completion is called at most once.
void PortalScreenCast::finish(const std::shared_ptr<Attempt>& attempt, ScreenCastAnswer answer) {
    if (attempt->finished) return;
    attempt->finished = true;
    closeCastSession(*bus_, attempt->session);
    attempt->session.clear();
    // Answered in a later turn: this may run inside startCast.
    main_.post([alive = std::weak_ptr<bool>(alive_), attempt, answer = std::make_shared<ScreenCastAnswer>(std::move(answer))] {
        const auto token = alive.lock();
        if (token && *token && attempt->completion) attempt->completion(std::move(*answer));
    });
}

}  // namespace tavrin::platform
