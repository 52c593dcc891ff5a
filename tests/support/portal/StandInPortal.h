#pragma once
// A small stand-in for the desktop portal on the test run's private session
// bus: the GlobalShortcuts and Settings interfaces at
// "/org/freedesktop/portal/desktop", answering through Request::Response
// signals as the real one does, under a bus name of the test's choosing.
//
// GlobalShortcuts: CreateSession makes a session object (with Close);
// BindShortcuts records what it was asked and answers with every shortcut
// bound to its preferred trigger, except what the test says (left out,
// listed without a trigger, a refused or cancelled answer); answers can be
// held back and released later, as when a person takes a while with the
// desktop's dialog. Optionally the shortcuts are registered from
// CreateSession instead. ListShortcuts answers what a session holds.
// activate() sends Activated as a key press would.
//
// Settings: version 2 answers ReadOne; version 1 knows only Read and wraps
// the value in one variant more, as older portals did; a colour scheme that
// is not set is not published (the NotFound error).
//
// FileChooser: OpenFile records the title and options it was asked with
// and answers with the file URIs the test chose (or cancels).
//
// Screenshot: records whether it was asked to be interactive and answers
// with the URI the test chose (or cancels).
//
// ScreenCast: CreateSession as above; SelectSources records the source
// types and pointer mode asked for; Start answers with one stream (node 57,
// 1600 × 1000) or the code the test chose; OpenPipeWireRemote hands over
// one end of a socket pair whose other end says "cast".
//
// Calls are served on a thread of its own; the test's members may be called
// from the test's thread at any time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::testing {

class StandInPortal {
public:
    struct Options {
        std::uint32_t globalShortcutsVersion = 1;  // 0: the interface is not there
        // Registers the "shortcuts" option of CreateSession and answers
        // BindShortcuts with what the session has, as Plasma 5.27 does.
        bool bindsAtCreation = false;
        std::uint32_t settingsVersion = 2;         // 0: the interface is not there
        std::optional<std::uint32_t> colorScheme;  // nothing: not published
        std::uint32_t fileChooserVersion = 0;      // 0: the interface is not there
        std::uint32_t screenshotVersion = 0;       // 0: the interface is not there
        std::uint32_t screenCastVersion = 0;       // 0: the interface is not there
        std::uint32_t screenCastSources = 1 | 2;   // AvailableSourceTypes
        std::uint32_t screenCastPointerModes = 1 | 2;  // AvailableCursorModes
    };

    struct SelectSources {
        std::string session;
        std::uint32_t types = 0;
        std::optional<std::uint32_t> pointerMode;
    };

    struct OpenFile {
        std::string title;
        std::string acceptLabel;
        bool directory = false;
        bool multiple = false;
        std::string currentFolder;  // the bytes, without the terminating zero
    };

    struct Bind {
        std::string session;
        std::vector<std::pair<std::string, std::string>> shortcuts;  // id, preferred trigger
    };

    // Serves `busName` on the session bus; nothing when it could not.
    static std::unique_ptr<StandInPortal> start(const std::string& busName, Options options);
    ~StandInPortal();

    // How the next BindShortcuts answers.
    void leaveOut(const std::string& id);
    void listWithoutTrigger(const std::string& id);
    void answerBindsWith(std::uint32_t code);  // 0 bound, 1 cancelled, 2 refused
    // With bindsAtCreation: listed with its trigger, as Plasma does, but
    // without a key in the shortcut registry (served under the portal's
    // name at "/component/lomantis").
    void leaveKeyless(const std::string& id);
    void holdBindAnswers(bool hold);
    // Sends the answers held back so far.
    void releaseBindAnswers();

    std::vector<Bind> binds() const;
    // The "shortcuts" option of each CreateSession.
    std::vector<Bind> creations() const;
    std::set<std::string> closedSessions() const;
    // Activated for the newest open session that bound `id`; false when none did.
    bool activate(const std::string& id);

    void setColorScheme(std::uint32_t value);

    // How the next OpenFile answers: these URIs, or the user's cancel.
    void answerOpenFileWith(std::optional<std::vector<std::string>> uris);
    std::vector<OpenFile> openFileRequests() const;
    // How the next Screenshot answers: this URI, or the user's cancel.
    void answerScreenshotWith(std::optional<std::string> uri);
    // Whether each Screenshot request asked for the interactive dialog.
    std::vector<bool> screenshotRequests() const;
    // How the next Start answers: 0 with the stream, 1 cancelled, 2 failed.
    void answerScreenCastStartWith(std::uint32_t code);
    std::vector<SelectSources> selectSourcesRequests() const;
    // Publishes a boolean setting (Read answers it; SettingChanged tells it).
    void setBooleanSetting(const std::string& space, const std::string& key, bool value);
    // SettingChanged for any key.
    void publishSetting(const std::string& space, const std::string& key, std::uint32_t value);

    struct Impl;

private:
    explicit StandInPortal(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin::testing
