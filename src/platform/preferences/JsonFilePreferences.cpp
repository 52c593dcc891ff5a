#include "platform/preferences/JsonFilePreferences.h"

#include "core/files/Files.h"

namespace tavrin::platform {
namespace fs = std::filesystem;

std::unique_ptr<JsonFilePreferences> JsonFilePreferences::open(fs::path file) {
    std::unique_ptr<JsonFilePreferences> preferences(new JsonFilePreferences(std::move(file)));
    preferences->load();
    return preferences;
}

std::expected<std::unique_ptr<JsonFilePreferences>, FileError> JsonFilePreferences::make(const DataFolders& folders) {
    auto folder = folders.ensureConfiguration();
    if (!folder) return std::unexpected(folder.error());
    return open(*folder / kFileName);
}

JsonFilePreferences::JsonFilePreferences(fs::path file) : file_(std::move(file)) {}

void JsonFilePreferences::load() {
    auto bytes = readFile(file_, kMaxFileBytes);
    if (!bytes) {
        if (bytes.error() == FileError::notFound) return;  // nothing stored yet
        // A file we cannot read may still hold the user's settings; writing
        // over it would lose them.
        if (bytes.error() != FileError::tooLarge) {
            mayWrite_ = false;
            loadError_ = PreferencesError{PreferencesError::Kind::unreadable, bytes.error()};
            return;
        }
    } else {
        auto parsed = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            values_ = std::move(parsed);
            return;
        }
    }
    // Not a JSON object, or absurdly large (whatever it holds): keep the
    // original aside, then start from empty defaults. Without a copy, never
    // write over it.
    const bool tooLarge = !bytes;
    auto aside = copyAside(file_, ".broken", 0600);
    if (!aside) {
        mayWrite_ = false;
        loadError_ = PreferencesError{PreferencesError::Kind::unreadable, aside.error()};
        return;
    }
    loadError_ = PreferencesError{tooLarge ? PreferencesError::Kind::tooLarge : PreferencesError::Kind::corrupt,
                                  tooLarge ? FileError::tooLarge : FileError::ioFailure};
    keptAside_ = *aside;
}

std::optional<std::string> JsonFilePreferences::keepAside(std::string_view key) {
    std::lock_guard guard(mutex_);
    if (!values_.contains(key)) return std::nullopt;
    // The values as this process holds them: the file on disk may be older
    // (a write failed) or missing (nothing saved yet).
    const std::string text = values_.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
    if (auto folder = createFolders(file_.parent_path(), 0700); !folder) return std::nullopt;
    auto aside = platform::keepAside(file_, bytesOf(text), ".broken", 0600);
    if (!aside) return std::nullopt;
    return aside->string();
}

std::optional<fs::path> JsonFilePreferences::keptAsidePath() const {
    std::lock_guard guard(mutex_);
    return keptAside_;
}

void JsonFilePreferences::persistLocked() {
    if (!mayWrite_) {
        lastError_ = loadError_;
        return;
    }
    if (auto folder = createFolders(file_.parent_path(), 0700); !folder) {
        lastError_ = PreferencesError{PreferencesError::Kind::writeFailed, folder.error()};
        return;
    }
    const std::string text = values_.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
    auto written = writeFileAtomically(file_, bytesOf(text), 0600);
    if (!written) {
        lastError_ = PreferencesError{PreferencesError::Kind::writeFailed, written.error()};
        return;
    }
    lastError_.reset();
}

std::optional<nlohmann::json> JsonFilePreferences::value(std::string_view key) const {
    std::lock_guard guard(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

void JsonFilePreferences::setValue(std::string_view key, nlohmann::json value) {
    std::lock_guard guard(mutex_);
    // What is on disk already holds it: a store that saves what it loaded
    // (at every start) costs no synchronised write.
    if (auto it = values_.find(key); it != values_.end() && *it == value && mayWrite_ && !lastError_) return;
    values_[std::string(key)] = std::move(value);
    persistLocked();
}

void JsonFilePreferences::remove(std::string_view key) {
    std::lock_guard guard(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    persistLocked();
}

bool JsonFilePreferences::retryPendingWrite() {
    std::lock_guard guard(mutex_);
    if (!mayWrite_ || !lastError_ || lastError_->kind != PreferencesError::Kind::writeFailed) return true;
    persistLocked();
    return !lastError_.has_value();
}

std::optional<PreferencesError> JsonFilePreferences::loadError() const {
    std::lock_guard guard(mutex_);
    return loadError_;
}

std::optional<PreferencesError> JsonFilePreferences::lastError() const {
    std::lock_guard guard(mutex_);
    return lastError_;
}

}  // namespace tavrin::platform
