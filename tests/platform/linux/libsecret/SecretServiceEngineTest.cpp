// Runs against the gnome-keyring daemon of scripts/with-peers.sh: a private
// session bus whose default collection is unlocked and where no unlock prompt
// can be answered (the prompter fails at once).

#include "platform/linux/libsecret/SecretServiceEngine.h"

#include "core/base/Uuid.h"
#include "core/secrets/BoundedSecretStore.h"
#include "core/secrets/KeychainStore.h"
#include "core/stores/PersistenceKeys.h"
#include "core/secrets/SecretStatus.h"
#include "support/secrets/OwnServiceSecretStore.h"
#include "support/files/TemporaryFolder.h"
#include "support/secrets/TestKeyring.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tavrin {
namespace {

using ReadResult = std::expected<std::optional<std::string>, platform::SecretStoreError>;

using platform::KeychainStoreError;
using platform::SecretStoreError;
namespace status = platform::secret_status;

std::shared_ptr<platform::SecretEngine> connect() {
    auto engine = platform::makeSecretServiceEngine();
    if (!engine) {
        ADD_FAILURE() << "no Secret Service on the session bus (run under scripts/with-peers.sh): "
                      << describe(engine.error());
        return nullptr;
    }
    return std::shared_ptr<platform::SecretEngine>(std::move(*engine));
}

// Each test uses its own service so that parallel runs never meet.
std::string uniqueService() { return "com.kordel.tavrin.test." + Uuid::random().toLowerString(); }

using testing::SilentPrompter;
using Keyring = testing::TestKeyring;

constexpr const char* kOurSchema = "com.kordel.tavrin.Secret";
constexpr const char* kDefaultCollection = "/org/freedesktop/secrets/aliases/default";

// How a keyring came to be locked. Locked while the daemon runs, its items
// keep their attributes in the clear; a locked keyring the daemon reads from
// disk (at its start, or when the file changes under it) shows its items
// with hashed attribute values and a generic schema name until unlocked.
enum class LockedKeyring { lockedInMemory, readBackFromDisk };

TEST(SecretServiceEngine, SavesReadsReplacesAndRemoves) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    KeychainStore store(engine);
    const std::string service = uniqueService();

    ASSERT_TRUE(store.save("first 密钥", service, "profile-api-key:1"));
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult("first 密钥"));
    EXPECT_EQ(store.contains(service, "profile-api-key:1"), true);
    ASSERT_TRUE(store.save("second", service, "profile-api-key:1"));  // replaces, never duplicates
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult("second"));
    EXPECT_EQ(store.contains(service, "profile-api-key:2"), false);  // the account is part of the key

    ASSERT_TRUE(store.remove(service, "profile-api-key:1"));
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult(std::nullopt));
    EXPECT_EQ(store.contains(service, "profile-api-key:1"), false);
}

TEST(SecretServiceEngine, MissingItemIsNothingNotAFailure) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    KeychainStore store(engine);
    const std::string service = uniqueService();
    EXPECT_EQ(store.read(service, "none"), ReadResult(std::nullopt));
    EXPECT_EQ(store.contains(service, "none"), false);
    EXPECT_TRUE(store.remove(service, "none"));
}

TEST(SecretServiceEngine, BytesThatAreNotTextReadAsUndecodable) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    const std::string service = uniqueService();
    ASSERT_TRUE(engine->store(service, "raw", Bytes{0xff, 0x00, 0xfe}));
    auto raw = engine->lookup(service, "raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, std::optional<Bytes>(Bytes{0xff, 0x00, 0xfe}));
    KeychainStore store(engine);
    EXPECT_EQ(store.read(service, "raw").error(), SecretStoreError(KeychainStoreError::unexpectedStatus(status::kDecode)));
    EXPECT_TRUE(store.remove(service, "raw"));
}

// ... and the keyring's state, asked without a prompt, says it is locked.
TEST(SecretServiceEngine, LockedCollectionIsPresentButNeitherReadNorRemovedWithoutUnlocking) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    Keyring keyring;
    EXPECT_EQ(platform::probeSecretService(), platform::SecretServiceState::unlocked);
    for (LockedKeyring how : {LockedKeyring::lockedInMemory, LockedKeyring::readBackFromDisk}) {
        SCOPED_TRACE(how == LockedKeyring::lockedInMemory ? "locked in memory" : "read back from disk");
        const std::string service = uniqueService();
        const std::string collection = keyring.createCollection();
        ASSERT_FALSE(collection.empty());
        const std::string item = keyring.createItem(collection, service, "result-hmac-v1", kOurSchema);
        ASSERT_FALSE(item.empty());
        keyring.lock(collection);
        if (how == LockedKeyring::readBackFromDisk) {
            keyring.readBackFromDisk(collection);
            ASSERT_NE(keyring.schemaOf(item), kOurSchema) << "the daemon did not read the locked keyring back";
        }
        KeychainStore store(engine);
        EXPECT_EQ(platform::probeSecretService(), platform::SecretServiceState::locked);

        // Presence needs no unlock and so no prompt.
        EXPECT_EQ(store.contains(service, "result-hmac-v1"), true);
        // Reading asks to unlock; the prompt is dismissed here. That is a
        // failure, not a missing item.
        const SecretStoreError refused(KeychainStoreError::unexpectedStatus(status::kUserCanceled));
        const auto read = store.read(service, "result-hmac-v1");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), refused);
        // Nor may a removal that could not reach the item report success.
        const auto removed = store.remove(service, "result-hmac-v1");
        ASSERT_FALSE(removed.has_value());
        EXPECT_EQ(removed.error(), refused);
        EXPECT_TRUE(keyring.exists(item));
        EXPECT_EQ(store.contains(service, "result-hmac-v1"), true);

        // A bounded presence check answers as well.
        BoundedSecretStore bounded(std::make_shared<KeychainStore>(engine), std::chrono::seconds(10));
        EXPECT_EQ(bounded.contains(service, "result-hmac-v1"), true);
        keyring.remove(collection);
    }
    EXPECT_EQ(platform::probeSecretService(), platform::SecretServiceState::unlocked);
}

TEST(SecretServiceEngine, AnotherProgramsItemWithTheSameAttributesIsLeftAlone) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    Keyring keyring;
    const std::string service = uniqueService();
    const std::string theirs = keyring.createItem(kDefaultCollection, service, "profile-api-key:1", "org.example.Other");
    ASSERT_FALSE(theirs.empty());
    KeychainStore store(engine);

    EXPECT_EQ(store.contains(service, "profile-api-key:1"), false);
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult(std::nullopt));
    ASSERT_TRUE(store.save("ours", service, "profile-api-key:1"));
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult("ours"));
    EXPECT_TRUE(store.remove(service, "profile-api-key:1"));
    EXPECT_EQ(store.contains(service, "profile-api-key:1"), false);
    EXPECT_TRUE(keyring.exists(theirs));
}

// The persistence key under the test's own service name, never the
// application's.
TEST(SecretServiceEngine, InstallationKeyIsCreatedOnceAndFoundAgain) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    testing::OwnServiceSecretStore store(std::make_shared<KeychainStore>(engine));
    ASSERT_TRUE(store.remove(kPersistenceKeyService, kPersistenceKeyAccount));

    resetPersistenceHMACKeyForTesting();
    EXPECT_EQ(loadPersistenceHMACKey(store), PersistenceKeyLoad::created);
    const std::string first = hashedPersistenceKey("file:///home/u/report.pdf");
    EXPECT_TRUE(first.starts_with("hmac:"));

    resetPersistenceHMACKeyForTesting();
    EXPECT_EQ(loadPersistenceHMACKey(store), PersistenceKeyLoad::loaded);
    EXPECT_EQ(hashedPersistenceKey("file:///home/u/report.pdf"), first);
    resetPersistenceHMACKeyForTesting();
    EXPECT_TRUE(store.remove(kPersistenceKeyService, kPersistenceKeyAccount));
}

// A locked keyring whose unlock prompt nobody answers: a read asking to
// unlock gives up at its limit instead of waiting on the prompt, a read
// without prompting says at once that the item is locked, and the
// persistence key's deferred load never holds up a key computation (local
// search's rows are keyed at once; the key would join when it came).
TEST(SecretServiceEngine, AnUnansweredUnlockPromptNeverHoldsACallerBeyondItsLimit) {
    auto connected = platform::makeSecretServiceEngine({.prompt = std::chrono::milliseconds(1500)});
    ASSERT_TRUE(connected);
    // The persistence key under the test's own service name.
    auto engine = std::make_shared<testing::OwnServiceSecretStore>(
        std::make_shared<KeychainStore>(std::shared_ptr<platform::SecretEngine>(std::move(*connected))));
    ASSERT_TRUE(engine->remove(kPersistenceKeyService, kPersistenceKeyAccount));
    Keyring keyring;
    const std::string service = uniqueService();
    const std::string collection = keyring.createCollection();
    ASSERT_FALSE(collection.empty());
    ASSERT_FALSE(keyring.createItem(collection, engine->ownName(service), "api-key", kOurSchema).empty());
    ASSERT_FALSE(keyring.createItem(collection, engine->ownName(kPersistenceKeyService),
                                    std::string(kPersistenceKeyAccount), kOurSchema)
                     .empty());
    keyring.lock(collection);
    {
        SilentPrompter prompter;
        const SecretStoreError locked(KeychainStoreError::unexpectedStatus(status::kInteractionNotAllowed));
        EXPECT_EQ(engine->readWithoutPrompt(service, "api-key").error(), locked);
        EXPECT_EQ(engine->read(service, "api-key").error(), locked);

        resetPersistenceHMACKeyForTesting();
        std::atomic<int> told = 0;
        deferPersistenceHMACKeyLoad(engine, [&told](PersistenceKeyLoad load, bool late) {
            EXPECT_EQ(load, PersistenceKeyLoad::unavailable);
            EXPECT_TRUE(late);
            ++told;
        });
        EXPECT_TRUE(hashedPersistenceKey("file:///home/u/report.pdf").starts_with("sha256:"));
        std::thread loader([] { loadDeferredPersistenceHMACKey(); });
        EXPECT_TRUE(hashedPersistenceKey("file:///home/u/notes.txt").starts_with("sha256:"));
        loader.join();
        EXPECT_EQ(told, 1);
        resetPersistenceHMACKeyForTesting();
    }
    keyring.remove(collection);
    const auto present = engine->contains(kPersistenceKeyService, kPersistenceKeyAccount);
    ASSERT_TRUE(present) << describe(present.error());
    EXPECT_FALSE(*present);
}

// --- Why the keyring cannot be used

// The probe runs in a program of its own: the session bus a process uses,
// and the keyring module it loads, are chosen once for the whole process.
// This test program, started with kProbeChild set, only probes (its state
// is its exit status, kProbeStatusBase + the state's value) and ends before
// any test runs.
constexpr const char* kProbeChild = "LOMANTIS_TEST_PROBE_KEYRING";
constexpr const char* kProbeModule = "LOMANTIS_TEST_PROBE_KEYRING_MODULE";
constexpr int kProbeStatusBase = 40;

__attribute__((constructor)) void probeTheKeyringWhenStartedToProbe() {
    if (std::getenv(kProbeChild) == nullptr) return;
    if (const char* module = std::getenv(kProbeModule)) platform::loadSecretServiceModuleFromForTesting(module);
    const auto state = platform::probeSecretService({.prompt = std::chrono::milliseconds(2000),
                                                     .call = std::chrono::milliseconds(2000)});
    std::_Exit(kProbeStatusBase + static_cast<int>(state));
}

struct Spawned {
    pid_t pid = -1;
    int status() {
        int raw = 0;
        if (pid < 0 || waitpid(pid, &raw, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
};

// Starts a program (no shell) with `environment` added to this one's; its
// standard output goes to `output`, its standard error to `errors`.
Spawned spawnWith(std::vector<std::string> arguments, const std::vector<std::string>& environment,
                  const std::filesystem::path& output, const std::filesystem::path& errors) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        const auto overridden = [&variable](const std::string& added) {
            return variable.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
        };
        if (std::none_of(environment.begin(), environment.end(), overridden)) variables.push_back(variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Spawned child;
    if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A session bus of the test's own, with no keyring and nothing it can start.
class BareSessionBus {
public:
    BareSessionBus() {
        std::ofstream(folder_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=" << folder_.path().string()
            << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        daemon_ = spawnWith({"dbus-daemon", "--nofork", "--print-address=1",
                             "--config-file=" + (folder_ / "bus.conf").string()},
                            {}, folder_ / "address", folder_ / "bus-errors");
        for (int i = 0; i < 100 && address_.empty(); ++i) {
            const std::string printed = textOf(folder_ / "address");
            if (printed.find('\n') != std::string::npos) address_ = printed.substr(0, printed.find('\n'));
            else std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~BareSessionBus() {
        if (keyring_.pid > 0) {
            kill(keyring_.pid, SIGKILL);  // also ends a stopped one
            keyring_.status();
        }
        if (daemon_.pid > 0) {
            kill(daemon_.pid, SIGTERM);
            daemon_.status();
        }
    }
    BareSessionBus(const BareSessionBus&) = delete;
    BareSessionBus& operator=(const BareSessionBus&) = delete;

    const std::string& address() const { return address_; }
    std::string variable() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

    // Whether a program owns the keyring's name on this bus.
    bool keyringNameIsOwned() {
        Spawned asked = spawnWith({"gdbus", "call", "--address", address_, "--dest", "org.freedesktop.DBus",
                                   "--object-path", "/org/freedesktop/DBus", "--method",
                                   "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"},
                                  {}, folder_ / "owned", folder_ / "owned-errors");
        return asked.status() == 0 && textOf(folder_ / "owned").find("true") != std::string::npos;
    }

    // A gnome-keyring of its own on this bus, stopped (SIGSTOP) once it
    // owns the keyring's name: it holds the name and answers nothing.
    bool startAStoppedKeyring() {
        std::filesystem::create_directories(folder_ / "data");
        std::filesystem::create_directories(folder_ / "runtime");
        std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all);
        keyring_ = spawnWith({"gnome-keyring-daemon", "--foreground", "--components=secrets"},
                             {variable(), "XDG_DATA_HOME=" + (folder_ / "data").string(),
                              "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string()},
                             folder_ / "keyring-output", folder_ / "keyring-errors");
        if (keyring_.pid < 0) return false;
        for (int i = 0; i < 100; ++i) {
            if (keyringNameIsOwned()) return kill(keyring_.pid, SIGSTOP) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    testing::TemporaryFolder folder_;
    std::string address_;
    Spawned daemon_;
    Spawned keyring_;
};

struct Probed {
    int status = -1;
    std::string errors;
};

Probed probeInAProgramOfItsOwn(const std::vector<std::string>& environment) {
    testing::TemporaryFolder folder;
    std::vector<std::string> variables = environment;
    variables.push_back(std::string(kProbeChild) + "=1");
    Spawned child = spawnWith({"/proc/self/exe"}, variables, folder / "output", folder / "errors");
    Probed probed{child.status(), {}};
    probed.errors = textOf(folder / "errors");
    return probed;
}

int statusOf(platform::SecretServiceState state) { return kProbeStatusBase + static_cast<int>(state); }

// A bus without a keyring is told from one whose keyring holds its name
// and does not answer (stopped, as a hung daemon is): only the first is
// "no service"; the advice to start one would not help the second.
TEST(SecretServiceProbe, TellsNoKeyringFromAKeyringThatDoesNotAnswer) {
    {
        SCOPED_TRACE("no keyring on the bus");
        BareSessionBus bus;
        ASSERT_FALSE(bus.address().empty());
        EXPECT_EQ(probeInAProgramOfItsOwn({bus.variable()}).status, statusOf(platform::SecretServiceState::absent));
    }
    {
        SCOPED_TRACE("a stopped gnome-keyring");
        BareSessionBus bus;
        ASSERT_FALSE(bus.address().empty());
        ASSERT_TRUE(bus.startAStoppedKeyring());
        EXPECT_EQ(probeInAProgramOfItsOwn({bus.variable()}).status,
                  statusOf(platform::SecretServiceState::unresponsive));
    }
    // The keyring of the test run answers, unlocked.
    EXPECT_EQ(probeInAProgramOfItsOwn({}).status, statusOf(platform::SecretServiceState::unlocked));
}

// Our keyring module missing, or a file that is not a library in its
// place: the probe says so (not "no service", though the keyring of the
// test run answers), and the standard error names the file.
TEST(SecretServiceProbe, AMissingOrBrokenModuleIsToldAsSuch) {
    testing::TemporaryFolder folder;
    const auto missing = folder / "lomantis-secret-service.so";
    const auto broken = folder / "broken" / "lomantis-secret-service.so";
    std::filesystem::create_directories(broken.parent_path());
    std::ofstream(broken) << "not a shared library";
    for (const auto& module : {missing, broken}) {
        SCOPED_TRACE(module.string());
        const Probed probed = probeInAProgramOfItsOwn({std::string(kProbeModule) + "=" + module.string()});
        EXPECT_EQ(probed.status, statusOf(platform::SecretServiceState::moduleUnavailable)) << probed.errors;
        EXPECT_NE(probed.errors.find("lomantis-secret-service.so"), std::string::npos) << probed.errors;
    }
}

}  // namespace
}  // namespace tavrin
