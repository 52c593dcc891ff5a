#include "app/LomantisApplication.h"

#include "app/LostDisplayExit.h"
#include "app/QuitOnSignals.h"
#include "app/ImportBeforeQuit.h"
#include "sources/bookmarks/BrowserBookmarkImportMarker.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/AppDelegate.h"
#include "app/DamagedFileNotice.h"
#include "app/KeyringNotices.h"
#include "settings/HotKeySettingsStore.h"
#include "settings/LaunchAtLoginStore.h"
#include "app/MenuBarController.h"
#include "app/OnboardingWindowController.h"
#include "app/NullServices.h"
#include "app/QtMainExecutor.h"
#include "app/QtOwnTranslations.h"
#include "app/QtTimerClock.h"
#include "app/SearchModelComposition.h"
#include <unistd.h>
#include "platform/linux/wayland/WaylandGlobals.h"
#include "platform/linux/x11/XcbFrontApplication.h"
#include "app/SearchShellModel.h"
#include "app/ShellNotices.h"
#include "app/PalettePanel.h"
#include "app/AboutInformation.h"
#include "app/QtPasteboard.h"
#include "app/QtDialogs.h"
#include "app/SettingsWindowController.h"
#include "ai/config/AIConfigurationStore.h"
#include "platform/linux/xdg/SharedMimeTypeDescriber.h"
#include "platform/linux/xdg/DetachedProcess.h"
#include "platform/linux/xdg/XdgOpener.h"
#include "app/UnavailableHotKeyEngine.h"
#include "app/PortalScreenCapture.h"
#include "app/DesktopShortcutStore.h"
#include "platform/linux/gnome/GnomeCustomShortcut.h"
#include "app/RegionScreenCapture.h"
#include "platform/linux/pipewire/PipeWireFrameStream.h"
#include "platform/linux/portal/PortalScreenCast.h"
#include "platform/linux/portal/PortalScreenshots.h"
#include "app/UnavailableScreenCapture.h"
#include "platform/linux/x11/XcbScreenGrabber.h"
#include "platform/linux/canberra/CanberraSystemSounds.h"
#include "app/XdgAutostartEntry.h"
#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "core/async/CancellationSource.h"
#include "core/async/SerialExecutor.h"
#include "core/async/Spawn.h"
#include "core/secrets/KeychainStore.h"
#include "core/stores/PendingWriteRetry.h"
#include "core/stores/PersistenceKeys.h"
#include "core/files/DataFolders.h"
#include "core/files/Files.h"
#include "core/files/XdgEnvironment.h"
#include "platform/linux/dbus/FreedesktopNotifications.h"
#include "platform/linux/dbus/ShellBusService.h"
#include "platform/linux/libsecret/SecretServiceEngine.h"
#include "platform/secrets/ConnectOnFirstUseSecretEngine.h"
#include "platform/linux/portal/PortalColorSchemeReader.h"
#include "platform/linux/portal/PortalHotKeyEngine.h"
#include "platform/linux/portal/PortalReduceMotionReader.h"
#include "platform/linux/x11/XcbHotKeyEngine.h"
#include "platform/preferences/JsonFilePreferences.h"
#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"
#include "sources/bookmarks/BrowserBookmarkVaultError.h"
#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace tavrin {

namespace {

// Texts of the failures the shell reports (simplified Chinese keys).
constexpr const char* kSettingsFolderFailed = "无法创建设置文件夹 %@（%@）；Lomantis 无法启动。请检查该位置的权限和磁盘空间后重试。";
constexpr const char* kSettingsReset = "设置文件已损坏，已恢复默认设置；原文件保存在 %@。";
constexpr const char* kBookmarkImportUnfinished =
    "上次确认的书签导入在 Lomantis 结束时还没有完成，部分来源可能没有保存。请在设置的“网页”页查看已导入的来源，需要时重新导入。";
constexpr const char* kSettingsTooLarge = "设置文件超过 8 MiB，过大无法读取，已恢复默认设置；原文件保存在 %@。";
constexpr const char* kAIProfilesReset = "无法读取已保存的 AI 配置，已恢复默认配置；原设置保存在 %@。";
constexpr const char* kSaveFailed = "无法保存到 %@（%@）；更改先保留在内存中，磁盘可以写入后会自动保存，在那之前退出会丢失这些更改。请检查磁盘空间和该文件夹的权限。";
constexpr const char* kNoHomeFolder =
    "找不到当前用户的主文件夹：HOME 未设置，用户数据库中也没有可用的主文件夹；Lomantis 无法启动，以免把设置和数据写到别处。请设置 HOME 后重试。";
constexpr const char* kKeyringUnavailable =
    "无法使用系统密钥环：搜索与计算历史不会加密保存。请确认密钥环服务（如 GNOME 密钥环）已运行并已解锁，然后重新启动 Lomantis。";

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Sets a variable for this process's own toolkit: the programs it starts
// get the desktop's environment without it (an application opened from the
// palette runs on the desktop's own windowing system).
void setForThisProcess(const char* name, const char* value) {
    qputenv(name, value);
    platform::withholdFromStartedPrograms(name);
}

// Qt's Wayland plugin is asked for (or is Qt's choice in a Wayland session
// without an X server to fall back on).
bool runsAsWaylandClient() {
    if (!isSet("WAYLAND_DISPLAY")) return false;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return std::string_view(platform).starts_with("wayland");
    return !isSet("DISPLAY");
}

bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (type && std::string_view(type) == "wayland") || isSet("WAYLAND_DISPLAY");
}

// The desktop keyring, connected when a secret is first read or written
// (after the palette's first frame: connecting and the keyring's encrypted
// session cost some 15 ms of processor time). When none answers, every call
// fails: secrets are never kept anywhere else.
std::shared_ptr<KeychainStore> makeKeychain() {
    return std::make_shared<KeychainStore>(std::make_shared<platform::ConnectOnFirstUseSecretEngine>(
        [] { return platform::makeSecretServiceEngine(); }));
}

// Says why Lomantis cannot start: as a desktop notification where a
// notification service answers, else in a message window.
// True once the desktop's notification service took `text`. The program
// is ending: waiting for the service's answer (bounded) is fine here.
bool notifyBeforeEnding(const std::string& text) {
    auto notifications = platform::FreedesktopNotifications::connect();
    if (!notifications) return false;
    auto sent = std::make_shared<std::promise<bool>>();
    auto answer = sent->get_future();
    (*notifications)->notify("Lomantis", text, [sent](std::expected<void, std::string> result) {
        sent->set_value(result.has_value());
    });
    const auto limit = std::chrono::milliseconds(2 * platform::FreedesktopNotifications::kCallTimeoutMs + 500);
    return answer.wait_for(limit) == std::future_status::ready && answer.get();
}

void reportStartupFailure(const std::string& text) {
    std::fprintf(stderr, "lomantis: %s\n", text.c_str());
    if (notifyBeforeEnding(text)) return;
    QMessageBox box(QMessageBox::Critical, "Lomantis", QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Makes sure the data folders can be written now, so that a read-only or
// full disk is told at start rather than at the first lost change. A
// failure reaches the write-failure observer.
void probeDataFolders(const platform::DataFolders& folders, const platform::WriteFailureObserver& tell) {
    for (const auto& folder : {folders.applicationSupport(), folders.tavrinSupport()}) {
        // A folder that cannot be made is told with why (a read-only disk),
        // not as the missing folder a write into it would then find.
        if (auto made = platform::createFolders(folder, 0700); !made) {
            tell(folder / ".lomantis-write-check", made.error());
            continue;
        }
        const auto probe = folder / ".lomantis-write-check";
        if (platform::writeFileAtomically(probe, bytesOf("ok"), 0600)) (void)platform::removeFile(probe);
    }
}

// The option that hands the selected text to the AI conversation (the
// desktop entry's action runs it).
constexpr std::string_view kAskAIAboutSelection = "--ask-ai-about-selection";

bool hasOption(int argc, char** argv, std::string_view option) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == option) return true;
    }
    return false;
}

// What the user selected: the primary selection (the text highlighted now),
// else the clipboard. Reading asks the selection's owner, which Qt bounds
// in time.
std::string selectedTextForAI() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) {
        const QString selected = clipboard->text(QClipboard::Selection);
        if (!selected.trimmed().isEmpty()) return selected.toStdString();
    }
    return clipboard->text(QClipboard::Clipboard).toStdString();
}

// A second start: ask the running instance to show the palette, or to take
// the selected text to the AI conversation.
int forwardToRunningInstance(platform::ShellBusService& bus, const std::optional<std::string>& selection) {
    if (selection) {
        if (auto used = bus.callUseSelection(*selection); !used) {
            std::fprintf(stderr, "lomantis: %s\n", used.error().c_str());
            return LomantisApplication::kExitRefused;
        }
        return LomantisApplication::kExitOk;
    }
    if (auto reopened = bus.callReopen(); !reopened) {
        std::fprintf(stderr, "lomantis: the running instance did not answer: %s\n", reopened.error().c_str());
        return LomantisApplication::kExitStartupFailed;
    }
    return LomantisApplication::kExitOk;
}

struct HotKeyBackend {
    std::unique_ptr<platform::HotKeyEngine> engine;
    platform::PortalHotKeyEngine* portal = nullptr;  // when the desktop's portal serves the keys
};

// What an X11 desktop's start connects to the X server for, besides the
// toolkit's own connection: the hot keys' connection, the program in front,
// and whether the screen can be grabbed. Opened on a thread of their own
// while the toolkit starts, so their round trips to the X server overlap its
// start-up instead of lying on the way to the first frame.
struct X11Connections {
    std::expected<platform::XcbHotKeyConnection, platform::HotKeyRegistrationError> hotKeys =
        std::unexpected(platform::HotKeyRegistrationError{platform::HotKeyRegistrationError::kNoDisplay});
    std::expected<std::unique_ptr<platform::XcbFrontApplication>, std::string> front =
        std::unexpected(std::string("Wayland"));
    bool screenGrabs = false;
};

X11Connections openX11Connections() {
    X11Connections opened;
    opened.hotKeys = platform::XcbHotKeyConnection::open();
    opened.front = platform::XcbFrontApplication::connect();
    opened.screenGrabs = platform::XcbScreenGrabber::connect().has_value();
    return opened;
}

// X11 grabs on an X11 desktop; under Wayland they reach only the windows of
// the X server, so there the desktop's shortcut portal serves the keys when
// it offers one.
HotKeyBackend makeHotKeyBackend(Executor& main, bool wayland, X11Connections& x11) {
    if (wayland) {
        if (auto portal = platform::PortalHotKeyEngine::make(main)) {
            platform::PortalHotKeyEngine* raw = portal->get();
            return {std::move(*portal), raw};
        }
        if (auto engine = platform::makeXcbHotKeyEngine(main)) return {std::move(*engine)};
    } else if (x11.hotKeys) {
        return {platform::makeXcbHotKeyEngine(std::move(*x11.hotKeys), main)};
    }
    return {std::make_unique<UnavailableHotKeyEngine>()};
}

// GNOME names itself in XDG_CURRENT_DESKTOP, a colon-separated list
// ("ubuntu:GNOME").
bool isGnomeDesktopSession() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops) return false;
    std::string_view rest(desktops);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        if (rest.substr(0, colon) == "GNOME") return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// This program's own file, as bytes (a desktop shortcut starts it again).
std::string runningProgramPath() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return QCoreApplication::applicationFilePath().toStdString();
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// A window built on its first presentation; closing an unbuilt one does
// nothing.
class LazyWindow final : public WindowPresenting {
public:
    explicit LazyWindow(std::function<WindowPresenting&()> build) : build_(std::move(build)) {}
    void present() override {
        if (!window_) window_ = &build_();
        window_->present();
    }
    void close() override {
        if (window_) window_->close();
    }

private:
    std::function<WindowPresenting&()> build_;
    WindowPresenting* window_ = nullptr;
};

// Light or dark: the desktop's published preference, else the palette.
bool looksDark(platform::ColorScheme scheme) {
    if (scheme == platform::ColorScheme::dark) return true;
    if (scheme == platform::ColorScheme::light) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

const char* LomantisApplication::missingDisplayReason() {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) return nullptr;
    return "lomantis: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set). "
           "Start Lomantis from a desktop session.";
}

int LomantisApplication::run(int argc, char** argv) {
    if (const char* reason = missingDisplayReason()) {
        std::fprintf(stderr, "%s\n", reason);
        return kExitNoDisplay;
    }
    // Window placement (and, without the desktop's shortcut portal, global
    // hot keys) need X11; under Wayland the desktop's X server (XWayland)
    // serves them where there is one.
    if (isSet("DISPLAY") && !isSet("QT_QPA_PLATFORM")) setForThisProcess("QT_QPA_PLATFORM", "xcb");
    // The palette and its windows are rectangles, text and icons: Qt Quick's
    // software renderer draws them on the CPU in well under a frame, where
    // the OpenGL path loads the GL driver (without a GPU, a shader compiler
    // too) on the way to the first frame and keeps tens of megabytes of it.
    // QT_QUICK_BACKEND still picks another renderer.
    if (!isSet("QT_QUICK_BACKEND")) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // As a Wayland client, Qt decides whether it may draw window frames of
    // its own by loading its GL buffer integration, and with it the GL
    // driver: some 80 ms on the first window shown (the palette's first
    // summon) and the driver's memory, for windows drawn on the CPU. Where
    // the compositor draws window frames itself (xdg-decoration), Qt's own
    // are never needed: told so here, before any window, Qt skips the GL
    // driver. Elsewhere the palette loads it ahead of its first summon.
    if (!isSet("QT_QUICK_BACKEND") && runsAsWaylandClient() && !isSet("QT_WAYLAND_DISABLE_WINDOWDECORATION")) {
        if (const auto globals = platform::waylandGlobalInterfaces();
            globals && globals->contains("zxdg_decoration_manager_v1")) {
            setForThisProcess("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
        }
    }
    // A window draws its next frame as soon as the turn that changed it is
    // over, not 5 ms later (Qt's default wait for more changes): the list
    // of a typed key waits for nothing. Animations pace their own frames.
    if (!isSet("QT_QPA_UPDATE_IDLE_TIME")) setForThisProcess("QT_QPA_UPDATE_IDLE_TIME", "0");

    // Everything Lomantis and its libraries write (settings, data, caches)
    // lies under the home folder: take it from the user database where HOME
    // does not name it, and do not start where there is none.
    if (const auto home = platform::userHomeDirectory(); home.empty()) {
        AppLocalization fallback(*platform::JsonFilePreferences::open({}));
        const std::string text = fallback.localized(kNoHomeFolder);
        std::fprintf(stderr, "lomantis: %s\n", text.c_str());
        (void)notifyBeforeEnding(text);
        return kExitStartupFailed;
    } else if (platform::absolutePathFromEnvironment("HOME") != home) {
        ::setenv("HOME", home.c_str(), 1);
    }

    // On an X11 desktop (never under Wayland, where they are not used):
    // waited for once the launch needs them.
    std::future<X11Connections> x11Opening;
    if (!isWaylandSession()) x11Opening = std::async(std::launch::async, openX11Connections);
    std::optional<X11Connections> x11Opened;
    const auto x11Connections = [&x11Opening, &x11Opened]() -> X11Connections& {
        if (!x11Opened) x11Opened.emplace(x11Opening.valid() ? x11Opening.get() : X11Connections{});
        return *x11Opened;
    };

    QApplication application(argc, argv);
    // The font list (fontconfig's configuration and caches, the families
    // Qt builds from them) is the same for every thread: read on a thread
    // of its own while the launch builds its stores, the palette's first
    // texts find it ready instead of reading it on the way to the first frame.
    std::jthread fontListReader([] { (void)QFontDatabase::families(); });
    // A display that goes away ends the program before anything is torn
    // down under the workers; a keyring wait must not hold them.
    installLostDisplayExit([] { platform::abandonSecretServiceWaits(); });
    // A logout, a shutdown or Ctrl+C ends the program through the same quit
    // path as its own Quit command, which writes what is still pending.
    QuitOnSignals quitOnSignals([] { QCoreApplication::quit(); });
    QApplication::setApplicationName("lomantis");
    QApplication::setDesktopFileName("lomantis");
    QApplication::setQuitOnLastWindowClosed(false);

    auto preferences = platform::JsonFilePreferences::make(platform::DataFolders::fromEnvironment());
    if (!preferences) {
        // Before the settings are read, the interface language is the system's.
        AppLocalization fallback(*platform::JsonFilePreferences::open({}));
        const std::string values[] = {platform::DataFolders::fromEnvironment().configuration().string(),
                                      fallback.localized(platform::describe(preferences.error()))};
        reportStartupFailure(formatPlaceholders(fallback.localized(kSettingsFolderFailed), values));
        return kExitStartupFailed;
    }
    platform::JsonFilePreferences& defaults = **preferences;
    QtMainExecutor mainExecutor;
    AppDelegate* delegate = nullptr;
    // A second start that arrives before the launch sequence ran.
    bool reopenRequested = false;
    // The selected text, when this start asks the AI about it.
    std::optional<std::string> selection;
    if (hasOption(argc, argv, kAskAIAboutSelection)) selection = selectedTextForAI();

    auto bus = platform::ShellBusService::connect();
    if (bus) {
        auto claim = (*bus)->serve(mainExecutor, {
            .reopen = [&delegate, &reopenRequested] {
                if (delegate) delegate->reopen();
                else reopenRequested = true;
            },
            .useSelection = [&delegate](std::string_view text) -> std::optional<std::string> {
                return delegate ? delegate->useSelectionWithTavrinAI(text) : std::nullopt;
            },
        });
        if (claim && *claim == platform::ShellBusService::Claim::alreadyRunning) return forwardToRunningInstance(**bus, selection);
    }

    AppLocalization localization(defaults);
    // Qt's own dialog texts in the interface language, read when the first
    // dialog opens (never on the way to the first frame).
    QtOwnTranslations qtTranslations(localization);
    // Failures found before the palette exists wait here until ShellNotices does.
    std::vector<std::pair<std::string, std::string>> earlyReports;
    // In Chinese: the notices put them into the interface language when shown.
    const auto filled = [](const char* text, std::initializer_list<std::string> values) {
        return formatPlaceholders(text, std::vector<std::string>(values));
    };
    if (auto loadError = defaults.loadError()) {
        if (auto kept = defaults.keptAsidePath()) {
            const bool tooLarge = loadError->kind == platform::PreferencesError::Kind::tooLarge;
            earlyReports.emplace_back("settings-reset", filled(tooLarge ? kSettingsTooLarge : kSettingsReset,
                                                               {kept->string()}));
        } else {
            earlyReports.emplace_back("settings-unreadable", platform::describe(*loadError));
        }
    }
    // A confirmed bookmark import the last run ended before it was stored.
    // Asked only here, past the check for a running instance, whose import
    // may be under way.
    if (BrowserBookmarkImportMarker(platform::DataFolders::fromEnvironment().tavrinSupport()).takeUnfinishedCommit()) {
        earlyReports.emplace_back("bookmark-import-unfinished", kBookmarkImportUnfinished);
    }
    HotKeySettingsStore paletteKeys(defaults, HotKeySettingsStore::kPaletteDefaultsKey,
                                    HotKeyConfiguration::paletteDefault());
    HotKeySettingsStore screenshotKeys(defaults, HotKeySettingsStore::kScreenshotDefaultsKey,
                                       HotKeyConfiguration::screenshotDefault());
    HotKeySettingsStore selectionAIKeys(defaults, HotKeySettingsStore::kSelectionAIDefaultsKey,
                                        HotKeySettingsStore::OffByDefault{});
    const auto folders = platform::DataFolders::fromEnvironment();
    XdgAutostartEntry autostart(folders.configHome(), QCoreApplication::applicationFilePath().toStdString());
    LaunchAtLoginStore launchAtLogin(autostart);

    const std::shared_ptr<KeychainStore> keychain = makeKeychain();
    QtTimerClock clock(&application);
    std::unique_ptr<ShellNotices> notices;
    // The keyring's failures, told once per cause (made with its probe's worker).
    std::unique_ptr<KeyringNotices> keyringNotices;
    // A change the disk refused (read-only or full) is written once it can
    // be, even when nothing else changes meanwhile: the stores' files and the
    // settings file alike.
    CancellationSource pendingWritesStop;
    TaskHandle pendingWrites = spawn(mainExecutor, retryPendingWritesEvery(clock, kPendingWriteRetryInterval,
                                                                           pendingWritesStop.token(), [&defaults] {
                                                                               (void)defaults.retryPendingWrite();
                                                                           }));
    // A store that set its damaged file aside says so once this run, naming
    // the copy; set before any store reads its file.
    platform::setDamagedFileObserver([&mainExecutor, &notices](const std::filesystem::path& damaged,
                                                              const std::filesystem::path& kept) {
        std::string text = damagedFileNotice(damaged, kept);
        mainExecutor.post([&notices, key = "damaged " + damaged.string(), text = std::move(text)] {
            if (notices) notices->report(key, text);
        });
    });
    // The palette, built below, speaks the model's announcements.
    AccessibilityAnnouncer* panelAnnouncer = nullptr;
    // Built on first use, after the launch sequence loaded the persistence key.
    std::unique_ptr<SearchModelComposition> composition;
    // The program in front when the palette opens, which menu commands and
    // snippets act on (X11 only).
    auto& front = x11Connections().front;
    std::optional<std::int32_t> rememberedTarget;
    SearchShellModel model([&]() -> SearchAppModel& {
        if (!composition) {
            composition = std::make_unique<SearchModelComposition>(SearchModelComposition::Shell{
                .mainExecutor = mainExecutor,
                .clock = clock,
                .defaults = defaults,
                .localization = localization,
                .folders = folders,
                .keychain = keychain,
                .paletteHotKeys = paletteKeys,
                .screenshotHotKeys = screenshotKeys,
                .launchAtLogin = launchAtLogin,
                .defaultsPersisted = [&defaults] { return !defaults.lastError().has_value(); },
                .front = front ? front->get() : nullptr,
                .rememberedTarget = [&rememberedTarget] { return rememberedTarget; },
                .keepDefaultsAside = [&defaults](std::string_view key) { return defaults.keepAside(key); },
                .announcer = panelAnnouncer,
            });
            // Unreadable stored AI profiles were kept aside before the default replaced them.
            if (const auto& kept = composition->aiConfiguration().profilesKeptAside(); kept && notices) {
                notices->report("ai-profiles-reset", filled(kAIProfilesReset, {*kept}));
            }
            // The histories' failures (a damaged or undecryptable file, a
            // locked keyring) reach the user, not only the settings page.
            const auto tell = [&notices](const std::string& message) {
                if (notices) notices->report("history " + message, message);
            };
            composition->localSearchHistory().setOnFailure(tell);
            composition->calculationHistory().setOnFailure(tell);
            const auto tellKeyring = [&keyringNotices](const std::string& message) {
                if (keyringNotices) keyringNotices->failed("history " + message, message);
            };
            composition->localSearchHistory().setOnKeyringFailure(tellKeyring);
            composition->calculationHistory().setOnKeyringFailure(tellKeyring);
        }
        return composition->model();
    });

    PalettePanel panel([&model]() -> SearchAppModel& { return model.model(); }, mainExecutor, localization,
                       [] { QCoreApplication::quit(); });
    panel.setFileTypes(std::make_shared<platform::SharedMimeTypeDescriber>());
    if (front) {
        platform::XcbFrontApplication* x = front->get();
        panel.setFrontProcessReader([x, &rememberedTarget]() -> std::optional<std::int32_t> {
            const auto pid = x->frontmostProcessIdentifier();
            if (pid && *pid != static_cast<std::int32_t>(::getpid())) rememberedTarget = pid;
            return pid;
        });
    }
    panelAnnouncer = &panel;
    const bool wayland = isWaylandSession();
    HotKeyBackend hotKeys = makeHotKeyBackend(mainExecutor, wayland, x11Connections());
    // Screenshots read the X11 screen; under Wayland the desktop takes them
    // through its portal; without either the shell says they are not there.
    // Their sounds come from the desktop's sound theme.
    const std::unique_ptr<platform::CanberraSystemSounds> systemSounds =
        platform::CanberraSystemSounds::create("Lomantis");
    std::unique_ptr<ScreenCapturing> screenCaptureService;
    auto screenshotFlow = settings::GeneralPageModel::ScreenshotFlow::overlay;
    if (wayland) {
        if (auto portalScreenshots = platform::PortalScreenshots::connect(mainExecutor)) {
            auto portalCapture = std::make_unique<PortalScreenCapture>(std::move(portalScreenshots), localization,
                                                                       nullptr, systemSounds.get());
            // Scrolling captures read the desktop's screen cast through PipeWire.
            auto openFrames = [](int remoteFd, std::uint32_t nodeId)
                -> std::expected<std::unique_ptr<platform::ScreenGrabbing>, std::string> {
                auto stream = platform::PipeWireFrameStream::open(remoteFd, nodeId);
                if (!stream) return std::unexpected(stream.error());
                if (!(*stream)->waitForFrame(std::chrono::seconds(2))) {
                    return std::unexpected(std::string("the screen cast sent no frame"));
                }
                return std::unique_ptr<platform::ScreenGrabbing>(std::move(*stream));
            };
            // LOMANTIS_CAST_WINDOW=1 casts a window in place of a screen, whose
            // frames then stand for the screen (a full-screen window): for a
            // desktop whose screens send no frames, as a headless KWin's.
            const char* castWindow = std::getenv("LOMANTIS_CAST_WINDOW");
            const auto castSource = castWindow && std::string_view(castWindow) == "1"
                                        ? platform::PortalScreenCast::Source::window
                                        : platform::PortalScreenCast::Source::monitor;
            if (auto casts = platform::PortalScreenCast::connect(mainExecutor, openFrames, castSource)) {
                // Without its own keys: the portal binds keys only when its session starts.
                portalCapture->enableScrolling(std::move(casts), mainExecutor, nullptr);
            }
            screenshotFlow = portalCapture->scrollingCoordinator()
                                 ? settings::GeneralPageModel::ScreenshotFlow::overlayThenScreenShare
                                 : settings::GeneralPageModel::ScreenshotFlow::desktopDialog;
            screenCaptureService = std::move(portalCapture);
        }
    } else if (x11Connections().screenGrabs) {
        screenCaptureService = std::make_unique<RegionScreenCapture>(ScreenRegionCaptureCoordinator::Environment{
            .mainExecutor = mainExecutor,
            .localization = localization,
            .makeGrabber = []() -> std::unique_ptr<platform::ScreenGrabbing> {
                auto grabber = platform::XcbScreenGrabber::connect();
                if (!grabber) return nullptr;
                return std::move(*grabber);
            },
            .front = front ? front->get() : nullptr,
            .currentProcessIdentifier = static_cast<std::int32_t>(::getpid()),
            .hotKeys = hotKeys.engine.get(),
            .presentAlert = {},
            .sounds = systemSounds.get(),
        });
    }
    if (!screenCaptureService) screenCaptureService = std::make_unique<UnavailableScreenCapture>(model);
    ScreenCapturing& screenCapture = *screenCaptureService;
    // GNOME under Wayland binds no key for programs: Lomantis can add the
    // palette key to GNOME's own keyboard shortcuts instead.
    std::unique_ptr<platform::GnomeCustomShortcut> gnomeShortcut;
    std::unique_ptr<DesktopShortcutStore> desktopShortcut;
    if (wayland && !hotKeys.portal && isGnomeDesktopSession()) {
        if (auto connected = platform::GnomeCustomShortcut::connect()) {
            gnomeShortcut = std::move(*connected);
            desktopShortcut = std::make_unique<DesktopShortcutStore>(*gnomeShortcut, paletteKeys, localization,
                                                                     std::vector<std::string>{runningProgramPath()});
        } else {
            std::fprintf(stderr, "lomantis: %s\n", connected.error().c_str());
        }
    }
    if (hotKeys.portal) {
        hotKeys.portal->setLateRefusalHandler([&delegate](std::uint32_t identifier) {
            if (delegate) delegate->hotKeyRefusedLater(identifier);
        });
    }
    // Failures reach the user: in the palette while it is shown, through the
    // desktop's notifications while it is hidden.
    auto desktopNotifications = platform::FreedesktopNotifications::connect();
    notices = std::make_unique<ShellNotices>(panel, model,
                                             desktopNotifications ? desktopNotifications->get() : nullptr, "Lomantis",
                                             mainExecutor, &localization);
    for (const auto& [key, text] : earlyReports) notices->report(key, text);
    // A failed save, on any thread, is told once per folder and failure.
    const platform::WriteFailureObserver tellWriteFailure = [&mainExecutor, &notices](const std::filesystem::path& path,
                                                                                     platform::FileError error) {
        const std::string folder = path.parent_path().string();
        const std::string reason(platform::describe(error));
        mainExecutor.post([&notices, folder, reason, error] {
            if (!notices) return;
            const std::string values[] = {folder, reason};
            notices->report("save " + folder + " " + std::to_string(static_cast<int>(error)),
                            formatPlaceholders(kSaveFailed, values));
        });
    };
    platform::setWriteFailureObserver(tellWriteFailure);
    // The write check waits for the disk (a synchronised write): it runs on a
    // thread of its own once the palette's first frame is out, and a failure
    // reaches the notices as any failed save does.
    std::jthread dataFolderCheck;
    QTimer::singleShot(0, [&] {
        panel.afterFirstFrame([&] {
            dataFolderCheck = std::jthread([&folders, tellWriteFailure] { probeDataFolders(folders, tellWriteFailure); });
        });
    });
    // Without a settings portal the palette keeps following the application palette.
    std::unique_ptr<SettingsWindowController> settingsController;
    auto colorScheme = platform::PortalColorSchemeReader::connect(mainExecutor);
    if (colorScheme) {
        panel.setDarkAppearance(looksDark((*colorScheme)->current()));
        (*colorScheme)->onChange([&panel, &settingsController](platform::ColorScheme scheme) {
            panel.setDarkAppearance(looksDark(scheme));
            if (settingsController) settingsController->setDarkAppearance(looksDark(scheme));
        });
    }
    // Reduced motion as the desktop asks (GNOME's animations switch); without
    // a settings portal the palette keeps its motion.
    auto reduceMotion = platform::PortalReduceMotionReader::connect(mainExecutor);
    if (reduceMotion) {
        panel.setReduceMotion((*reduceMotion)->reducesMotion());
        (*reduceMotion)->onChange([&panel](bool reduce) { panel.setReduceMotion(reduce); });
    }
    std::unique_ptr<MenuBarController> menuBar;
    // Reads the persistence key off the main thread; its last read ends
    // before the notices and the executor it reports through go away.
    SerialExecutor keyReader("tavrin-key-read");
    // Asks the keyring why it failed: never behind the key reader, which may
    // be waiting on an unlock prompt.
    SerialExecutor keyringProbe("tavrin-keyring-probe");
    keyringNotices = std::make_unique<KeyringNotices>(
        mainExecutor, keyringProbe,
        [] {
            switch (platform::probeSecretService()) {
                case platform::SecretServiceState::absent: return KeyringNotices::Cause::absent;
                case platform::SecretServiceState::unresponsive: return KeyringNotices::Cause::unresponsive;
                case platform::SecretServiceState::moduleUnavailable: return KeyringNotices::Cause::moduleUnavailable;
                case platform::SecretServiceState::locked: return KeyringNotices::Cause::locked;
                case platform::SecretServiceState::unlocked: break;
            }
            return KeyringNotices::Cause::none;
        },
        [&notices](std::string_view key, std::string_view text) {
            if (notices) notices->report(key, text);
        });

    // The settings window, built on its first request over the model.
    QtPasteboard settingsPasteboard;
    QtFileChooser settingsFileChooser;
    platform::XdgOpener settingsOpener;
    LazyWindow settingsWindow([&]() -> WindowPresenting& {
        if (!settingsController) {
            SearchAppModel& searchModel = model.model();
            const AboutInformation about = AboutInformation::from(AboutInformation::applicationInfo());
            settingsController = std::make_unique<SettingsWindowController>(SettingsWindowController::Parts{
                .model = searchModel,
                .scopes = composition->searchScopeStore(),
                .paletteKey = paletteKeys,
                .screenshotKey = screenshotKeys,
                .launchAtLogin = launchAtLogin,
                .localization = localization,
                .pasteboard = settingsPasteboard,
                .version = about.version,
                .build = about.build,
                .copyright = about.copyright,
                .showOnboarding = [&delegate] { if (delegate) delegate->showOnboardingWindow(); },
                .quit = [] { QCoreApplication::quit(); },
                .openURL = [&settingsOpener](const std::string& url) {
                    if (auto parsed = Url::parse(url)) (void)settingsOpener.open(*parsed);
                },
                .stopConnectionTest = [&composition] { composition->aiConfiguration().cancelConnectionTest(); },
                .ai = &composition->aiConfiguration(),
                .mainExecutor = &mainExecutor,
                .bookmarks = &composition->bookmarkLibrary(),
                .fileChooser = &settingsFileChooser,
                .localHistory = &composition->localSearchHistory(),
                .calculationHistory = &composition->calculationHistory(),
                .selectionAIKey = &selectionAIKeys,
                .desktopShortcut = desktopShortcut ? &desktopShortcut->properties() : nullptr,
                .screenshotFlow = screenshotFlow,
            });
            settingsController->setDarkAppearance(
                colorScheme ? looksDark((*colorScheme)->current())
                            : QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
        }
        return *settingsController;
    });

    AppDelegate appDelegate(
        {
            .defaults = defaults,
            .localization = localization,
            .mainExecutor = mainExecutor,
            .hotKeyEngine = *hotKeys.engine,
            .model = model,
            .paletteHotKeyStore = paletteKeys,
            .screenshotHotKeyStore = screenshotKeys,
            .panel = panel,
            .screenCapture = screenCapture,
            .settingsWindow = &settingsWindow,
            .notices = notices.get(),
            .selectionAIHotKeyStore = &selectionAIKeys,
        },
        {
            .arguments = {argv, argv + argc},
            .loadPersistenceKey =
                [&] {
                    // Read when a store first computes a key, else on the
                    // key reader's thread once the palette's first frame is
                    // out. Search never waits for an unlock prompt: a key
                    // that comes later (the keyring unlocked, or a first
                    // key made) brings usage, pins and aliases to the rows
                    // then. Without a keyring this launch uses the unkeyed
                    // form and says so; the next one tries again.
                    deferPersistenceHMACKeyLoad(keychain, [&mainExecutor, &keyringNotices, &composition](
                                                              PersistenceKeyLoad load, bool late) {
                        if (load == PersistenceKeyLoad::unavailable) {
                            mainExecutor.post([&keyringNotices] {
                                if (keyringNotices) keyringNotices->failed("keyring", kKeyringUnavailable);
                            });
                        } else if (late) {
                            mainExecutor.post([&composition] {
                                if (composition) composition->model().persistenceKeyDidArrive();
                            });
                        }
                    });
                    QTimer::singleShot(0, [&] {
                        panel.afterFirstFrame([&] { keyReader.post([] { loadDeferredPersistenceHMACKey(); }); });
                    });
                },
            .setActivationPolicy =
                [&panel](AppDelegate::ActivationPolicy policy) {
                    if (policy == AppDelegate::ActivationPolicy::regular) panel.showInTaskbar();
                },
            .makeMenuBar =
                [&](MenuBarActions actions) {
                    // The tray icon follows the palette's first frame: that
                    // frame does not need it, and it costs a few tens of ms.
                    // Asked from the loop, once the launch has shown the palette.
                    QTimer::singleShot(0, [&, actions = std::move(actions)] {
                        panel.afterFirstFrame([&, actions] {
                            menuBar = std::make_unique<MenuBarController>(actions, paletteKeys, localization);
                            if (composition) composition->prepareFileIndex();
                        });
                    });
                },
            .makeOnboardingWindow =
                [&](std::function<void()> onComplete) -> std::unique_ptr<WindowPresenting> {
                    return std::make_unique<OnboardingWindowController>(paletteKeys, localization, defaults,
                                                                        std::move(onComplete));
                },
            .hotKeysNeedDesktopShortcut = wayland && !hotKeys.portal,
            .canAddDesktopShortcut = desktopShortcut != nullptr,
            .desktopShortcutAdded = desktopShortcut && desktopShortcut->isEnabled(),
            .desktopShortcutIsAdded = [&desktopShortcut] { return desktopShortcut && desktopShortcut->isEnabled(); },
            .hasTray = QSystemTrayIcon::isSystemTrayAvailable(),
            .quit = [] { QCoreApplication::quit(); },
            .readSelectedText = selectedTextForAI,
        });
    delegate = &appDelegate;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&appDelegate] {
        appDelegate.applicationWillTerminate();
    });
    appDelegate.applicationDidFinishLaunching();
    if (selection) {
        if (auto refused = appDelegate.useSelectionWithTavrinAI(*selection)) std::fprintf(stderr, "lomantis: %s\n", refused->c_str());
    } else if (reopenRequested) {
        appDelegate.reopen();
    }
    // The palette is built, hidden, once the launch has drawn what it shows
    // (the tray, onboarding and notices go first): the first press of the
    // palette key then only shows it.
    panel.prepareOnceLaunchSettles();
    const int status = QApplication::exec();
    // A confirmed bookmark import still being stored is finished first
    // (bounded; the keyring's waits are still on for it).
    if (composition) (void)finishBookmarkImportBeforeQuit(composition->bookmarkLibrary());
    // An unlock prompt nobody answers would hold the key reader (and any
    // other thread reading a secret) for up to a minute, and the threads are
    // joined below: leave the prompt to the keyring and end now.
    platform::abandonSecretServiceWaits();
    delegate = nullptr;
    pendingWritesStop.cancel();
    pendingWrites.cancel();
    // The disk may have come back since the last round.
    (void)platform::retryPendingWrites();
    (void)defaults.retryPendingWrite();
    platform::setDamagedFileObserver({});
    platform::setWriteFailureObserver({});
    keyringNotices.reset();
    notices.reset();
    return status;
}

}  // namespace tavrin
