/*
 * Decides whether the model folder on disk may be used, and keeps the user's switch in step with
 * that verdict. Construction loads the saved switch and then looks for the folder; the check
 * decodes the manifest, compares it with the expectation and digests the listed files, and its
 * result becomes observable state. With both executors the check runs on one and the verdict is
 * posted to the other, where a shared flag tells whether the store still exists. A failed check
 * also clears the saved switch, while a passed one leaves the switch as the user set it.
 */
#include "ai/ondevice/OnDeviceModelPackageStore.h"

#include "core/files/Files.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <memory>
#include <vector>

namespace tavrin {

namespace {

// 1 << 20 is 1,048,576 bytes, the limit handed to readFile for the manifest.
constexpr std::size_t largestManifest = 1u << 20;
// Files are hashed piece by piece through one buffer of this size, so memory use does not grow
// with the weights file.
constexpr std::size_t digestChunk = 1u << 20;

// The files the encoder reads; the manifest must vouch for each.
constexpr std::string_view parsedFiles[] = {"config.json", "model.safetensors", "vocab.txt"};

// One file as the manifest describes it; size and digest are claims until checkPackage measures
// the file.
struct Artifact {
    std::string path;
    std::int64_t bytes = 0;
    std::string sha256;
};

// All fields are mandatory: decodeManifest gives nothing when one is missing or has the wrong
// type, so these defaults do not reach checkPackage. The artifact list may be empty here;
// checkPackage then finds the parsed files unlisted.
struct RuntimeManifest {
    std::int64_t schemaVersion = 0;
    std::string modelId;
    std::string revision;
    std::string license;
    std::int64_t maxLength = 0;
    std::int64_t embeddingDimension = 0;
    std::int64_t packageBytes = 0;
    std::vector<Artifact> artifacts;
};

// "schema_version" → "schemaVersion"; a key without "_" is kept as it is.
std::string camelCase(std::string_view key) {
    // A key already in camel case must not enter the loop, which lower-cases each word and would
    // turn "modelId" into "modelid".
    if (key.find('_') == std::string_view::npos) return std::string(key);
    std::string out;
    bool first = true;
    std::size_t start = 0;
    // The min turns npos into the key's length, and the last word then moves start past the end.
    // For "max_length" the words are [0, 3) and [4, 10), and start = 11 stops the loop.
    while (start <= key.size()) {
        const auto end = std::min(key.find('_', start), key.size());
        std::string word(key.substr(start, end - start));
        for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Empty words from leading or doubled underscores add nothing and do not count as the
        // first word, so "_model_id" still gives "modelId".
        if (!first && !word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (!word.empty()) first = false;
        out += word;
        start = end + 1;
    }
    return out;
}

// The object's members under their field names; none when two keys land on
// one name.
std::optional<std::map<std::string, const nlohmann::json*>> fields(const nlohmann::json& object) {
    // A discarded parse result is not an object either, so decodeManifest may call this before it
    // tests is_discarded.
    if (!object.is_object()) return std::nullopt;
    std::map<std::string, const nlohmann::json*> out;
    for (const auto& [key, value] : object.items()) {
        // "model_id" and "modelId" in one object both become "modelId"; the object is refused
        // instead of letting one of them win. The stored pointers lead into `object`, which must
        // outlive the map.
        if (!out.emplace(camelCase(key), &value).second) return std::nullopt;
    }
    return out;
}

// Reads one required member. A missing name or wrong type gives false and leaves `into` untouched;
// a number written as 64.0 is a float and is refused.
template <class T>
bool take(const std::map<std::string, const nlohmann::json*>& from, const char* name, T& into) {
    const auto found = from.find(name);
    if (found == from.end()) return false;
    const nlohmann::json& value = *found->second;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return false;
    } else {
        if (!value.is_number_integer()) return false;
        // Values above INT64_MAX are held as unsigned, and converting 9223372036854775808 to int64
        // would give a negative number.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return false;
    }
    into = value.get<T>();
    return true;
}

std::optional<RuntimeManifest> decodeManifest(const Bytes& bytes) {
    // The last argument turns exceptions off, so malformed text yields a discarded value.
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    const auto top = fields(json);
    if (json.is_discarded() || !top) return std::nullopt;
    RuntimeManifest m;
    if (!take(*top, "schemaVersion", m.schemaVersion) || !take(*top, "modelId", m.modelId) ||
        !take(*top, "revision", m.revision) || !take(*top, "license", m.license) ||
        !take(*top, "maxLength", m.maxLength) || !take(*top, "embeddingDimension", m.embeddingDimension) ||
        !take(*top, "packageBytes", m.packageBytes)) {
        return std::nullopt;
    }
    const auto artifacts = top->find("artifacts");
    if (artifacts == top->end() || !artifacts->second->is_array()) return std::nullopt;
    for (const auto& entry : *artifacts->second) {
        const auto members = fields(entry);
        Artifact a;
        if (!members || !take(*members, "path", a.path) || !take(*members, "bytes", a.bytes) ||
            !take(*members, "sha256", a.sha256)) {
            return std::nullopt;
        }
        m.artifacts.push_back(std::move(a));
    }
    return m;
}

// The file's SHA-256 as 64 lower-case digits, and its size; none when it
// cannot be opened or read, or is not a regular file (a FIFO would block).
std::optional<std::pair<std::string, std::int64_t>> digestOf(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on each of the returns below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // The type is asked of the open descriptor, so the answer concerns the very file that is read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<unsigned char> buffer(digestChunk);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            // A signal can interrupt the read before any byte arrives; that is no failure. A short
            // read is none either, as only a count of 0 ends the loop.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) break;
        // The size is the count of bytes hashed, not the one fstat reports, so size and digest
        // describe the same bytes.
        total += count;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count)) != 1) return std::nullopt;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xAF becomes "af". The 32 bytes of SHA-256 give 64 digits, and
        // an upper-case digest in the manifest would not compare equal.
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0xF];
    }
    return std::pair{std::move(text), total};
}

// A plain file name inside the package: no folders, no way out.
bool isPlainName(std::string_view path) {
    // The name is appended to the package folder with operator/, where an absolute right side
    // would replace the folder. A NUL would end the C string early, so the file opened would
    // differ from the name listed.
    return !path.empty() && path != "." && path != ".." && path.find('/') == std::string_view::npos &&
           path.find('\0') == std::string_view::npos;
}

}  // namespace

// modelDirectoryName_ is computed from expectation_, so expectation_ must stay declared before it
// in the class. No callback is set yet, so a switch-off during construction is not reported
// through onChange_.
OnDeviceModelPackageStore::OnDeviceModelPackageStore(platform::Preferences& defaults,
                                                     std::filesystem::path rootDirectory,
                                                     OnDeviceModelExpectation expectation, Executor* checkExecutor,
                                                     Executor* mainExecutor)
    : defaults_(defaults),
      rootDirectory_(std::move(rootDirectory)),
      expectation_(std::move(expectation)),
      modelDirectoryName_(expectation_.packageDirectoryName()) {
    // Must come before the refresh: switchOff returns early while isEnabled_ is false, and a saved
    // "on" would then survive a failed check.
    isEnabled_.set(defaults_.boolean(enabledKey).value_or(false));
    refreshInstallationState(checkExecutor, mainExecutor);
}

// Posted work holds its own reference to the flag, so it can still read it after the store is
// gone.
OnDeviceModelPackageStore::~OnDeviceModelPackageStore() { *alive_ = false; }

std::filesystem::path OnDeviceModelPackageStore::defaultRootDirectory(const std::filesystem::path& applicationSupport) {
    return applicationSupport / "OnDeviceSearchAssistant";
}

std::optional<OnDeviceSearchModelFiles> OnDeviceModelPackageStore::installedModelFiles() const {
    return filesIn(packageDirectory());
}

std::optional<OnDeviceSearchModelFiles> OnDeviceModelPackageStore::filesIn(const std::filesystem::path& folder) {
    OnDeviceSearchModelFiles files{folder / "config.json", folder / "model.safetensors", folder / "vocab.txt",
                                   folder / "manifest.json"};
    for (const auto* path : {&files.configurationURL, &files.weightsURL, &files.vocabularyURL, &files.manifestURL}) {
        std::error_code error;
        // symlink_status does not follow links, so a dangling link counts as present here. For a
        // listed file it fails later, when digestOf cannot open it.
        if (!std::filesystem::exists(std::filesystem::symlink_status(*path, error))) return std::nullopt;
    }
    return files;
}

// Changes the message alone: the installation state and the switch stay, and onChange_ is not run.
void OnDeviceModelPackageStore::reportAutomaticDowngrade(const std::string& description) {
    statusMessage_.set(std::string(downgradePrefix) + description);
}

void OnDeviceModelPackageStore::refreshInstallationState(Executor* checkExecutor, Executor* mainExecutor) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(packageDirectory(), error))) {
        installationState_.set({OnDeviceInstallationState::NotInstalled{}});
        installedPackageBytes_.set(std::nullopt);
        switchOff();
        statusMessage_.set(std::nullopt);
        return;
    }
    // Both executors are needed for the deferred check; if either is null, the whole digest runs
    // before the constructor returns.
    if (!checkExecutor || !mainExecutor) {
        std::int64_t packageBytes = 0;
        const auto failure = checkPackage(packageDirectory(), expectation_, packageBytes);
        applyVerdict(failure, packageBytes);
        return;
    }
    // Set before posting, because an executor that ran the work at once would clear the flag first
    // and this line would then leave it set for good.
    isChecking_ = true;
    // The worker gets copies of the folder and the expectation and only passes `this` along, so
    // the store may be destroyed during the check. Both executors are used as bare pointers and
    // must outlive it.
    checkExecutor->post([this, alive = alive_, mainExecutor, directory = packageDirectory(), expectation = expectation_] {
        std::int64_t packageBytes = 0;
        const auto failure = checkPackage(directory, expectation, packageBytes);
        // The texts are constants, so the view stays valid on the main thread.
        mainExecutor->post([this, alive, failure, packageBytes] {
            // Must precede any member access, since `this` may already be destroyed.
            if (!*alive) return;
            isChecking_ = false;
            // Switching off already reports the change.
            const bool switchedOff = failure && isEnabled_.get();
            applyVerdict(failure, packageBytes);
            // Reports a passed check, or a failure that found the switch already off.
            if (!switchedOff && onChange_) onChange_();
        });
    });
}

// No failure text means the package passed; packageBytes has meaning only then.
void OnDeviceModelPackageStore::applyVerdict(std::optional<std::string_view> failure, std::int64_t packageBytes) {
    if (failure) {
        fail(*failure);
        return;
    }
    installationState_.set({OnDeviceInstallationState::Ready{}});
    installedPackageBytes_.set(packageBytes);
    statusMessage_.set(std::nullopt);
}

// Runs the cheap tests first, so the weights are read only once the manifest matches the
// expectation. Returns the text to show, or none on success; packageBytes is written only on
// success and is the manifest's own figure.
std::optional<std::string_view> OnDeviceModelPackageStore::checkPackage(const std::filesystem::path& directory,
                                                                       const OnDeviceModelExpectation& expectation,
                                                                       std::int64_t& packageBytes) {
    const auto files = filesIn(directory);
    if (!files) return incompleteText;

    const auto bytes = platform::readFile(files->manifestURL, largestManifest);
    if (!bytes) return incompatibleText;
    const auto manifest = decodeManifest(*bytes);
    if (!manifest || manifest->schemaVersion != 1 || manifest->modelId != expectation.modelId ||
        manifest->revision != expectation.revision || manifest->license != "MIT" ||
        manifest->maxLength != expectation.maxLength ||
        manifest->embeddingDimension != expectation.embeddingDimension || manifest->packageBytes < 1) {
        return incompatibleText;
    }

    // Every file the encoder parses must be listed, and every listed file
    // must have the size and digest the manifest gives.
    for (const auto name : parsedFiles) {
        const bool listed = std::any_of(manifest->artifacts.begin(), manifest->artifacts.end(),
                                        [&](const Artifact& a) { return a.path == name; });
        if (!listed) return integrityText;
    }
    for (const auto& artifact : manifest->artifacts) {
        if (!isPlainName(artifact.path) || artifact.bytes <= 0 || artifact.sha256.size() != 64) return integrityText;
        const auto measured = digestOf(directory / artifact.path);
        if (!measured || measured->second != artifact.bytes || measured->first != artifact.sha256) return integrityText;
    }
    packageBytes = manifest->packageBytes;
    return std::nullopt;
}

// The failed state is set before switchOff, because that runs onChange_ and the callback may read
// the state.
void OnDeviceModelPackageStore::fail(std::string_view message) {
    installationState_.set({OnDeviceInstallationState::Failed{std::string(message)}});
    installedPackageBytes_.set(std::nullopt);
    switchOff();
    statusMessage_.set(std::string(message));
}

// Does nothing when already off, so neither the preference nor the callback is touched twice. The
// new value is stored before the callback runs.
void OnDeviceModelPackageStore::switchOff() {
    if (!isEnabled_.get()) return;
    isEnabled_.set(false);
    defaults_.setBoolean(enabledKey, false);
    if (onChange_) onChange_();
}

}  // namespace tavrin
