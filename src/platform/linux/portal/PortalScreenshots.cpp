/*
 * Takes a screenshot by a portal call and turns the portal's reply into a ScreenshotAnswer. Both
 * public methods go through `request`, which differs for them only in the interactive flag. The
 * reply is parsed by `answerOf` where it arrives, then posted to the main executor, where the
 * caller's completion runs. A posted task checks the shared `alive_` flag first, so nothing is
 * called back after the object has gone.
 */
#include "platform/linux/portal/PortalScreenshots.h"

#include "core/url/Url.h"
#include "platform/linux/portal/PortalBus.h"

#include <chrono>

namespace tavrin::platform {

namespace {

using namespace std::chrono_literals;

constexpr const char* kInterface = "org.freedesktop.portal.Screenshot";

// Code 1 is the user's cancel and 0 is success; any other code, a missing "uri" or one that is not
// a file URL gives the default answer, the same one a refused call gets.
ScreenshotAnswer answerOf(const PortalBus::Response& response) {
    if (response.code == 1) return {.kind = ScreenshotAnswer::Kind::cancelled, .file = {}};
    if (response.code != 0 || !response.results) return {};
    // "&s" borrows the string from `response.results`, so `uri` must not outlive the response.
    const gchar* uri = nullptr;
    if (!g_variant_lookup(response.results.get(), "uri", "&s", &uri) || !uri) return {};
    const auto url = Url::parse(uri);
    if (!url || !url->isFileURL() || url->path().empty()) return {};
    return {.kind = ScreenshotAnswer::Kind::taken, .file = url->path()};
}

}  // namespace

PortalScreenshots::PortalScreenshots(Executor& main, std::unique_ptr<PortalBus> bus)
    : main_(main), bus_(std::move(bus)) {}

// Tasks already posted may still run later; they find the flag false or gone and drop their
// answer.
PortalScreenshots::~PortalScreenshots() { *alive_ = false; }

std::unique_ptr<PortalScreenshots> PortalScreenshots::connect(Executor& main, std::string portalName) {
    auto bus = PortalBus::connect(std::move(portalName), {});
    if (!bus) return nullptr;
    // The version query proves that the portal has the interface, so a missing one shows here and
    // not at the first screenshot.
    if (!(*bus)->version(kInterface, 2s)) return nullptr;
    return std::unique_ptr<PortalScreenshots>(new PortalScreenshots(main, std::move(*bus)));
}

void PortalScreenshots::takeScreenshot(std::function<void(ScreenshotAnswer)> completion) {
    request(true, std::move(completion));
}

void PortalScreenshots::takeWholeScreen(std::function<void(ScreenshotAnswer)> completion) {
    request(false, std::move(completion));
}

void PortalScreenshots::request(bool interactive, std::function<void(ScreenshotAnswer)> completion) {
    // The completion is shared because the reply path and the refusal path below both need it.
    auto shared = std::make_shared<std::function<void(ScreenshotAnswer)>>(std::move(completion));
    Executor* main = &main_;
    std::weak_ptr<bool> alive = alive_;
    auto answer = [main, shared, alive](PortalBus::Response response) {
        // `answerOf` runs while the task is being built, so only the finished answer crosses to
        // the main executor, not the D-Bus data.
        main->post([shared, alive, answer = answerOf(response)] {
            const auto token = alive.lock();
            if (token && *token && *shared) (*shared)(answer);
        });
    };
    auto parameters = [interactive](const std::string& token) -> GVariant* {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(interactive));
        g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
        return g_variant_new("(s@a{sv})", "", g_variant_builder_end(&options));
    };
    // The desktop's dialog (or its question whether we may) waits for a
    // person: never wait for it here.
    auto sent = bus_->request(kInterface, "Screenshot", parameters, 5s, 0ms, answer);
    // The refusal is posted as well, so the completion never runs inside the caller's own call.
    if (!sent) {
        main->post([shared, alive] {
            const auto token = alive.lock();
            if (token && *token && *shared) (*shared)(ScreenshotAnswer{});
        });
        return;
    }
    // A response that is already there comes back as the return value and takes the same posted
    // path.
    if (*sent) answer(std::move(**sent));
}

}  // namespace tavrin::platform
