/*
 * Replaces file rows that point at desktop entries with the rows of the applications they start.
 * The constructor prepares the folder prefixes; apply then tests each row by kind, suffix and
 * folder and looks its path up in the catalog's list. A row is kept, rewritten or dropped.
 */
#include "sources/apps/DesktopEntryRows.h"

#include "sources/apps/AsciiCase.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace tavrin {

namespace {

constexpr std::string_view desktopEntrySuffix = ".desktop";

// The size test comes first because the subtraction would wrap around for shorter paths. Capitals
// in the suffix are accepted.
bool namesDesktopEntry(const std::string& path) {
    return path.size() > desktopEntrySuffix.size() &&
           asciiLowercased(std::string_view(path).substr(path.size() - desktopEntrySuffix.size())) == desktopEntrySuffix;
}

}  // namespace

DesktopEntryRows::DesktopEntryRows(const std::vector<std::string>& folders,
                                   std::shared_ptr<const ApplicationList> applications, bool complete)
    : applications_(std::move(applications)), complete_(complete) {
    for (const std::string& given : folders) {
        // Relative folders could never be a prefix of an absolute path.
        if (given.empty() || given.front() != '/') continue;
        std::string folder = std::filesystem::path(given).lexically_normal().native();
        // Without the slash, "/usr/share/applications" would also claim files in
        // "/usr/share/applications-old".
        if (folder.back() != '/') folder.push_back('/');
        folders_.push_back(std::move(folder));
    }
}

bool DesktopEntryRows::inApplicationsFolder(const std::string& path) const {
    return std::any_of(folders_.begin(), folders_.end(),
                       [&](const std::string& folder) { return path.starts_with(folder); });
}

const ApplicationItem* DesktopEntryRows::application(const Url& entry) const {
    if (!applications_) return nullptr;
    for (const ApplicationItem& item : *applications_) {
        if (item.indexedItem.url == entry) return &item;
    }
    return nullptr;
}

void DesktopEntryRows::apply(std::vector<SearchResultItem>& rows) const {
    if (folders_.empty()) return;
    std::erase_if(rows, [this](SearchResultItem& row) {
        if (row.kind != SearchResultKind::file || !row.url || !row.url->isFileURL()) return false;
        const std::string path = row.url->path();
        if (!namesDesktopEntry(path) || !inApplicationsFolder(path)) return false;
        // The URL is rebuilt from the plain path, so that it is compared in the form fromFilePath
        // gives.
        const ApplicationItem* item = application(Url::fromFilePath(path));
        // Unlisted entries go only when the scan has finished; before that, absence proves
        // nothing.
        if (!item) return complete_;
        // The catalog's own row of the application, ranked where the file was.
        SearchResultItem shown;
        shown.id = item->indexedItem.id;
        shown.title = item->indexedItem.title;
        shown.subtitle = item->folder ? *item->folder : std::string();
        shown.kind = SearchResultKind::application;
        shown.reason = reason;
        shown.url = item->indexedItem.url;
        shown.score = row.score;
        shown.confidence = row.confidence;
        row = std::move(shown);
        return false;
    });
}

}  // namespace tavrin
