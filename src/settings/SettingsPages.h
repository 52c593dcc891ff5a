#pragma once
// What the General, About, Search and Diagnostics pages show that is more
// than a fixed text: status lines and their colours, the folder rows, the
// diagnosis area with its symbol, colour and actions, and the About page's
// notes, components and copied version text. Fixed texts are the Chinese
// sources (localised when drawn); store messages and report texts stay as
// composed (the view localises them as composed sentences). Pure.

#include "sources/files/DiagnosticSafeAction.h"
#include "sources/files/SearchDiagnosticReport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::settings {

// --- General ----------------------------------------------------------------

// How a status line is tinted: "red", "green" or "secondary".
struct StatusLine {
    std::string text;
    std::string tint;
    bool composed = false;  // a store's sentence, localised as a composed one

    bool operator==(const StatusLine&) const = default;
};

// A hot key's line: the store's sentence in red (error) or green; without
// one, the palette key shows its hint and the screenshot key nothing.
std::optional<StatusLine> hotKeyStatusLine(const std::optional<std::string>& status, bool hasRegistrationError,
                                           bool isPaletteKey);

// --- About ------------------------------------------------------------------

struct AboutNote {
    std::string symbol;
    std::string title;
    std::string detail;
    bool operator==(const AboutNote&) const = default;
};

struct ThirdPartyComponent {
    std::string name;
    std::string licence;
    bool operator==(const ThirdPartyComponent&) const = default;
};

inline constexpr std::string_view kFeedbackEmailAddress = "feedback@kordel.com";
inline constexpr std::string_view kProductWebsiteAddress = "https://kordel.com/lomantis";

std::vector<AboutNote> aboutNotes();
std::vector<std::string> aboutPromises();
// The libraries the program links, with their licences, in display order.
std::vector<ThirdPartyComponent> thirdPartyComponents();
// "Lomantis 岚衡 <version> (<build>) · Linux", never localised.
std::string aboutCopyText(std::string_view version, std::string_view build);

// --- Search scopes ------------------------------------------------------------

struct FolderRow {
    std::string id;
    std::string name;  // the last component of the stored path
    std::string path;
    bool excluded = false;
    bool needsReauthorization = false;  // only ever true for an included row

    bool operator==(const FolderRow&) const = default;
};

FolderRow folderRow(std::string id, std::string_view fallbackPath, bool excluded, bool needsReauthorization);

// --- Diagnostics ----------------------------------------------------------------

struct DiagnosticActionButton {
    DiagnosticSafeAction action = DiagnosticSafeAction::recheck;
    std::string title;
    std::string symbol;
    bool operator==(const DiagnosticActionButton&) const = default;
};

struct DiagnosticsArea {
    enum class Kind { none, progress, result };
    Kind kind = Kind::none;
    // The target line of the progress row: the model's, else "所选项目"
    // (localised); shown in the format "正在检查 %@…".
    std::optional<std::string> target;
    std::optional<SearchDiagnosticReport> report;
    std::string symbol;
    std::string tint;  // "green", "orange", "red" or "secondary"
    std::vector<DiagnosticActionButton> actions;
    bool showsWaitingLine = false;

    bool operator==(const DiagnosticsArea&) const = default;
};

DiagnosticsArea diagnosticsArea(bool isDiagnosing, const std::optional<SearchDiagnosticReport>& report,
                                bool isWaitingForFolderAccess, const std::optional<std::string>& target);
// The button "开始检查" is enabled for a name that is not blank.
bool canStartNameCheck(std::string_view nameInput);
std::string diagnosisTint(SearchDiagnosticCause cause);

}  // namespace tavrin::settings
