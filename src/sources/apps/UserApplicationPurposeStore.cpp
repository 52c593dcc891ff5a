/*
 * Keeps a list of user-written application purposes in step between memory and one JSON file, and
 * answers queries from the list. The constructor loads the file; after that `save` and `remove`
 * each copy the list, change the copy, hand it to `write` and then publish it through `records`.
 * `storedId` turns ids into the form records are kept under, so loading, saving and removing agree
 * on what counts as the same application. A flag set during loading makes both changing methods
 * refuse before they touch anything.
 */
#include "sources/apps/UserApplicationPurposeStore.h"

#include "core/stores/PersistenceKeys.h"
#include "core/text/Graphemes.h"
#include "core/files/DataFolders.h"
#include "core/files/Files.h"
#include "sources/apps/ApplicationPurposeDraft.h"
#include "sources/apps/ApplicationSuggestionCatalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace tavrin {
namespace {

constexpr std::size_t maxFileBytes = 8u << 20;
constexpr std::string_view refusedWhilePreserving = "本机用途读取失败，已保留原文件，没有覆盖。";
constexpr std::string_view refusedId = "只能给已安装的应用保存用途。";

// All or nothing: one entry with a missing or wrongly typed member rejects the whole array, so
// `load` never goes on with part of the user's list. An empty array is valid and gives no records.
std::optional<std::vector<UserApplicationPurposeRecord>> decode(const Bytes& bytes) {
    // The `false` turns parse exceptions off; malformed text comes back as a discarded value,
    // tested on the next line.
    const nlohmann::json value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded() || !value.is_array()) return std::nullopt;
    std::vector<UserApplicationPurposeRecord> records;
    for (const auto& object : value) {
        if (!object.is_object()) return std::nullopt;
        const auto id = object.find("id");
        const auto title = object.find("purposeTitle");
        const auto phrases = object.find("phrases");
        if (id == object.end() || !id->is_string() || title == object.end() || !title->is_string() ||
            phrases == object.end() || !phrases->is_array()) {
            return std::nullopt;
        }
        UserApplicationPurposeRecord record{id->get<std::string>(), title->get<std::string>(), {}};
        for (const auto& phrase : *phrases) {
            if (!phrase.is_string()) return std::nullopt;
            record.phrases.push_back(phrase.get<std::string>());
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string encode(const std::vector<UserApplicationPurposeRecord>& records) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& record : records) {
        array.push_back({{"id", record.id}, {"purposeTitle", record.purposeTitle}, {"phrases", record.phrases}});
    }
    // With `replace`, invalid UTF-8 in a title or phrase is written as U+FFFD; the default handler
    // would throw out of `save` or `remove`. The indent of -1 keeps the output on one line.
    return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The length is counted in graphemes, not bytes, so a Chinese character of three UTF-8 bytes
// counts as one.
bool isAcceptableId(std::string_view id) {
    return id.starts_with("app:") && graphemeCount(id) <= 1024 && id.find('\n') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

}  // namespace

std::filesystem::path UserApplicationPurposeStore::defaultFileURL(const platform::DataFolders& folders) {
    return folders.tavrinSupport() / fileName;
}

UserApplicationPurposeStore::UserApplicationPurposeStore(std::filesystem::path fileURL, PersistenceKeyFunction persistenceKey)
    : fileURL_(std::move(fileURL)), persistenceKey_(std::move(persistenceKey)) {
    // Must come before `load`, which may call the function through `storedId`; calling an empty
    // `std::function` throws.
    if (!persistenceKey_) persistenceKey_ = [](std::string_view id) { return hashedPersistenceKey(id); };
    load();
}

// A slash marks an id that holds a path: "app:firefox" stays as it is, while "app:/opt/x" becomes
// its key.
std::string UserApplicationPurposeStore::storedId(std::string_view applicationID) const {
    if (applicationID.find('/') == std::string_view::npos) return std::string(applicationID);
    return persistenceKey_(applicationID);
}

void UserApplicationPurposeStore::load() {
    const auto bytes = platform::readFile(fileURL_, maxFileBytes);
    // Returning here leaves the flag false, so a first run can save. Any other read error becomes
    // an empty `decoded` below and is handled like undecodable content.
    if (!bytes && bytes.error() == platform::FileError::notFound) return;
    auto decoded = bytes ? decode(*bytes) : std::nullopt;
    if (!decoded) {
        // Numbered beside any earlier copy, never over it; once the copy is
        // made the store starts a new file. Without it (or when the file
        // cannot be read at all) the file is never written over.
        preserveUnreadableFile_ = !platform::setAsideDamagedFile(fileURL_, ".broken", 0600);
        return;
    }
    bool migrated = false;
    for (auto& record : *decoded) {
        std::string id = storedId(record.id);
        if (id != record.id) {
            record.id = std::move(id);
            migrated = true;
        }
    }
    // Written before the next line moves the list away.
    if (migrated) (void)write(*decoded);
    records.set(std::move(*decoded));
}

PurposeMatches UserApplicationPurposeStore::matchingPurposes(std::string_view query) const {
    PurposeMatches matches;
    const auto phrase = ApplicationSuggestionCatalog::capabilityQuery(query);
    if (!phrase) return matches;
    for (const auto& record : records.get()) {
        const bool hit = std::any_of(record.phrases.begin(), record.phrases.end(), [&](const std::string& p) {
            return ApplicationSuggestionCatalog::normalizedPhrase(p) == *phrase;
        });
        // Keyed by the stored id, so a path-holding application appears under its persistence key.
        // One equal phrase is enough, and further ones do not raise the score.
        if (hit) matches[record.id] = MatchScore{440, "功能相关：" + record.purposeTitle, SearchMatchConfidence::suggestion};
    }
    return matches;
}

std::expected<void, ApplicationPurposeError> UserApplicationPurposeStore::save(const UserApplicationPurposeRecord& record) {
    if (preserveUnreadableFile_) return std::unexpected(ApplicationPurposeError::invalidConfiguration(std::string(refusedWhilePreserving)));
    if (!isAcceptableId(record.id)) return std::unexpected(ApplicationPurposeError::invalidConfiguration(std::string(refusedId)));
    auto draft = ApplicationPurposeDraft::validated(record.purposeTitle, record.phrases);
    if (!draft) return std::unexpected(draft.error());
    UserApplicationPurposeRecord clean{storedId(record.id), std::move(draft->purposeTitle), std::move(draft->phrases)};

    std::vector<UserApplicationPurposeRecord> list = records.get();
    // Compares stored ids, and has to run before `clean` is moved into the list. Saving "app:b"
    // into [a, c] gives [a, c, b], then [a, b, c] after the sort.
    std::erase_if(list, [&](const auto& r) { return r.id == clean.id; });
    list.push_back(std::move(clean));
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    // A write the disk refuses stays pending until the disk takes it; the
    // change stands meanwhile, and the application tells of the refusal.
    (void)write(list);
    records.set(std::move(list));
    return {};
}

std::expected<void, ApplicationPurposeError> UserApplicationPurposeStore::remove(std::string_view applicationID) {
    if (preserveUnreadableFile_) return std::unexpected(ApplicationPurposeError::invalidConfiguration(std::string(refusedWhilePreserving)));
    const std::string key = storedId(applicationID);
    std::vector<UserApplicationPurposeRecord> list = records.get();
    // For an id without a slash both tests are the same; the second also finds a record kept under
    // exactly the text passed in.
    std::erase_if(list, [&](const auto& r) { return r.id == key || r.id == applicationID; });
    (void)write(list);
    records.set(std::move(list));
    return {};
}

std::expected<void, ApplicationPurposeError> UserApplicationPurposeStore::write(
    const std::vector<UserApplicationPurposeRecord>& list) const {
    const std::string bytes = encode(list);
    const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (auto written = platform::writeFileAtomicallyOrLater(fileURL_, span, 0600); !written) {
        return std::unexpected(ApplicationPurposeError::file(written.error()));
    }
    return {};
}

}  // namespace tavrin
