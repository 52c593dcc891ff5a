/*
 * Asks the desktop portal for folders and turns its answer into paths. An answer, whether it comes
 * at once or later on the bus thread, takes one route: it is decoded where it arrives and posted
 * to the main executor, where the completion runs. When the call itself fails, the fallback
 * chooser takes over, or a cancelled result is posted. Posted jobs watch alive_, which ends with
 * the chooser, and then leave the completion uncalled.
 */
#include "platform/linux/portal/PortalFolderChooser.h"

#include "core/url/Url.h"
#include "platform/linux/portal/PortalBus.h"

#include <glib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

namespace {

using namespace std::chrono_literals;

constexpr const char* kInterface = "org.freedesktop.portal.FileChooser";

// The folders of an answer: its "uris" that are file URLs, as paths.
std::optional<std::vector<std::filesystem::path>> chosenFolders(const PortalBus::Response& response) {
    // Nothing means no choice was made; an empty list means the portal answered but named no
    // usable folder.
    if (response.code != 0 || !response.results) return std::nullopt;
    std::vector<std::filesystem::path> folders;
    GVariant* uris = g_variant_lookup_value(response.results.get(), "uris", G_VARIANT_TYPE_STRING_ARRAY);
    if (!uris) return folders;
    gsize count = 0;
    // The array is ours but its strings belong to `uris`, so the array alone is freed and `uris`
    // is released after the loop.
    const gchar** texts = g_variant_get_strv(uris, &count);
    for (gsize i = 0; i < count; ++i) {
        auto url = Url::parse(texts[i]);
        if (url && url->isFileURL() && !url->path().empty()) folders.emplace_back(url->path());
    }
    g_free(texts);
    g_variant_unref(uris);
    return folders;
}

}  // namespace

PortalFolderChooser::PortalFolderChooser(Executor& main, std::unique_ptr<FolderChooser> fallback,
                                         std::unique_ptr<PortalBus> bus)
    : main_(main), fallback_(std::move(fallback)), bus_(std::move(bus)) {}

// Defined here because the header only declares PortalBus, and unique_ptr needs the whole type to
// delete it.
PortalFolderChooser::~PortalFolderChooser() = default;

std::unique_ptr<PortalFolderChooser> PortalFolderChooser::connect(Executor& main,
                                                                  std::unique_ptr<FolderChooser> fallback,
                                                                  std::string portalName) {
    auto bus = PortalBus::connect(std::move(portalName), {});
    // The fallback was passed by value, so it is destroyed on this path and not handed back.
    if (!bus) return nullptr;
    return std::unique_ptr<PortalFolderChooser>(
        new PortalFolderChooser(main, std::move(fallback), std::move(*bus)));
}

void PortalFolderChooser::chooseFolders(const FolderChooserRequest& request, Completion completion) {
    auto shared = std::make_shared<Completion>(std::move(completion));
    Executor* main = &main_;
    std::weak_ptr<bool> alive = alive_;
    auto answer = [main, shared, alive](PortalBus::Response response) {
        auto folders = chosenFolders(response);
        main->post([shared, alive, folders = std::move(folders)]() mutable {
            if (!alive.expired() && *shared) (*shared)(std::move(folders));
        });
    };
    // `parameters` refers to this local, so it must not be called after chooseFolders returns.
    const FolderChooserRequest copy = request;
    auto parameters = [&copy](const std::string& token) -> GVariant* {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "accept_label", g_variant_new_string(copy.buttonTitle.c_str()));
        g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
        g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(TRUE));
        g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
        // The requested folder, else home: never the program's working folder.
        const std::string start = copy.startFolder.empty() ? std::string(g_get_home_dir()) : copy.startFolder.native();
        // A path need not be valid UTF-8, which g_variant_new_string requires. The byte string
        // includes the closing zero: "/tmp" goes out as five bytes.
        g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(start.c_str()));
        return g_variant_new("(ss@a{sv})", "", copy.message.c_str(), g_variant_builder_end(&options));
    };
    // The dialog waits for a person: never wait for it here; the answer
    // comes later on the bus thread.
    auto sent = bus_->request(kInterface, "OpenFile", parameters, 5s, 0ms, answer);
    // Only a failed call ends here; a dialog still open after the 0 ms wait is a success that
    // holds no Response yet.
    if (!sent) {
        if (fallback_) {
            fallback_->chooseFolders(request, [shared](std::optional<std::vector<std::filesystem::path>> chosen) {
                if (*shared) (*shared)(std::move(chosen));
            });
        } else {
            // Posted, not called, so that the completion does not run inside chooseFolders.
            main->post([shared, alive] {
                if (!alive.expired() && *shared) (*shared)(std::nullopt);
            });
        }
        return;
    }
    // A Response that is already there is returned instead of going to the late handler, so it is
    // passed on by hand.
    if (*sent) answer(std::move(**sent));
}

}  // namespace tavrin::platform
