/*
 * Tests a store that checks a model package on disk and keeps the on-device assistant switched off
 * unless the package passes. Constructing the store starts the check, which finishes at once or,
 * when two executors are given, moves through them in turn. The verdict sets the installation
 * state, message and package size, and a bad one also writes the stored switch off. The tests
 * therefore alter a valid temporary package first, build the store over it and then read those
 * results.
 */
#include "ai/ondevice/OnDeviceModelPackageStore.h"

#include "core/async/ManualExecutor.h"
#include "support/FakePreferences.h"
#include "support/ondevice/TinyModelPackage.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrin {
namespace {

using testing::FakePreferences;
using testing::TinyModelPackage;
using State = OnDeviceInstallationState;
using Store = OnDeviceModelPackageStore;

constexpr std::string_view key = Store::enabledKey;

// Passes no executors, so the check is finished when the constructor returns and tests can read
// the verdict straight away.
std::unique_ptr<Store> storeOver(const TinyModelPackage& package, FakePreferences& defaults) {
    return std::make_unique<Store>(defaults, package.root(), testing::tinyModelExpectation());
}

FakePreferences switchedOn() {
    FakePreferences defaults;
    defaults.setBoolean(key, true);
    // Clears the count after the setup, so that a test sees only the writes made by the store.
    defaults.writeCount = 0;
    return defaults;
}

TEST(OnDeviceModelPackageStore, AVerifiedPackageIsReadyAndKeepsTheSwitch) {
    TinyModelPackage package;
    auto defaults = switchedOn();
    auto store = storeOver(package, defaults);
    EXPECT_EQ(store->installationState().get(), State{State::Ready{}});
    // The size reported is the manifest's own package_bytes value.
    EXPECT_EQ(store->installedPackageBytes().get(), package.manifest()["package_bytes"].get<std::int64_t>());
    EXPECT_EQ(store->statusMessage().get(), std::nullopt);
    EXPECT_TRUE(store->isEnabled());
    // The switch was already on and the package is good, so the store has no reason to write it
    // again.
    EXPECT_EQ(defaults.writeCount, 0);
    EXPECT_EQ(store->installedModelFiles(), package.files());
    EXPECT_EQ(store->modelDirectoryName(), "gte-small-zh-01234567");

    // A downgrade changes only the message, to which the store adds its own prefix. The state and
    // the switch stay as they were, as the next lines check.
    store->reportAutomaticDowngrade("本机搜索模型输出维度异常（384）。");
    EXPECT_EQ(store->statusMessage().get(), "本机搜索助手已自动降级：本机搜索模型输出维度异常（384）。");
    EXPECT_EQ(store->installationState().get(), State{State::Ready{}});
    EXPECT_TRUE(store->isEnabled());

    // The files are looked for on every call.
    std::filesystem::remove(package.files().vocabularyURL);
    // The answer turns empty although the check at construction had passed, so callers must handle
    // nullopt even after a Ready state.
    EXPECT_EQ(store->installedModelFiles(), std::nullopt);
}

TEST(OnDeviceModelPackageStore, WithoutAPackageTheSwitchIsWrittenOff) {
    testing::TemporaryFolder empty;
    auto defaults = switchedOn();
    Store store(defaults, empty.path(), testing::tinyModelExpectation());
    // An empty folder counts as not installed, which is a state of its own without a message, and
    // not as a failure.
    EXPECT_EQ(store.installationState().get(), State{State::NotInstalled{}});
    EXPECT_EQ(store.statusMessage().get(), std::nullopt);
    EXPECT_FALSE(store.isEnabled());
    // The stored preference itself is changed, not just the answer of isEnabled.
    EXPECT_EQ(defaults.boolean(key), false);
    EXPECT_EQ(store.installedModelFiles(), std::nullopt);

    // Switched off already: nothing is written.
    FakePreferences off;
    Store quiet(off, empty.path(), testing::tinyModelExpectation());
    EXPECT_EQ(off.writeCount, 0);
    EXPECT_EQ(Store::defaultRootDirectory("/d/com.kordel.tavrin"), "/d/com.kordel.tavrin/OnDeviceSearchAssistant");
}

TEST(OnDeviceModelPackageStore, RefusesIncompleteIncompatibleAndTamperedPackages) {
    using Edit = std::function<void(const TinyModelPackage&)>;
    auto manifestEdit = [](std::function<void(nlohmann::json&)> change) -> Edit {
        // Captures the change by value, because the returned function runs long after this call
        // has ended. It reads the manifest, applies the change and writes the result back.
        return [change](const TinyModelPackage& package) {
            auto manifest = package.manifest();
            change(manifest);
            package.writeManifest(manifest);
        };
    };
    struct Case {
        const char* name;
        Edit edit;
        std::string_view text;
    };
    const auto incomplete = Store::incompleteText;
    const auto incompatible = Store::incompatibleText;
    const auto integrity = Store::integrityText;
    // The rows fall into three groups. A missing file is incomplete; a manifest that cannot be
    // parsed, or whose fields have a wrong value or type, is incompatible; artifact entries that
    // disagree with the files, or are not acceptable themselves, fail integrity. In the "a key
    // twice" row the camel-case spelling joins the snake-case one, and both name the same field,
    // so the manifest is refused even though each is present only once as text.
    const Case cases[] = {
        {"no manifest", [](const auto& p) { std::filesystem::remove(p.files().manifestURL); }, incomplete},
        {"no weights", [](const auto& p) { std::filesystem::remove(p.files().weightsURL); }, incomplete},
        {"manifest not JSON", [](const auto& p) { p.append("manifest.json", "}"); }, incompatible},
        {"schema 2", manifestEdit([](auto& m) { m["schema_version"] = 2; }), incompatible},
        {"another model", manifestEdit([](auto& m) { m["model_id"] = "someone/else"; }), incompatible},
        {"another revision", manifestEdit([](auto& m) { m["revision"] = std::string(40, 'f'); }), incompatible},
        {"licence", manifestEdit([](auto& m) { m["license"] = "Apache-2.0"; }), incompatible},
        {"max length 128", manifestEdit([](auto& m) { m["max_length"] = 128; }), incompatible},
        {"dimension", manifestEdit([](auto& m) { m["embedding_dimension"] = 512; }), incompatible},
        {"package bytes 0", manifestEdit([](auto& m) { m["package_bytes"] = 0; }), incompatible},
        {"package bytes text", manifestEdit([](auto& m) { m["package_bytes"] = "1"; }), incompatible},
        {"no artifacts", manifestEdit([](auto& m) { m.erase("artifacts"); }), incompatible},
        {"artifact without digest", manifestEdit([](auto& m) { m["artifacts"][0].erase("sha256"); }), incompatible},
        {"a key twice", manifestEdit([](auto& m) { m["schemaVersion"] = 1; }), incompatible},
        {"vocabulary one byte longer", [](const auto& p) { p.append("vocab.txt", "x"); }, integrity},
        // The weights file is parsed by our code: it is checked like the vocabulary.
        {"weights tampered", [](const auto& p) { p.append("model.safetensors", std::string(4, '\0')); }, integrity},
        {"config tampered", [](const auto& p) { p.append("config.json", " "); }, integrity},
        {"upper-case digest", manifestEdit([](auto& m) {
             for (auto& a : m["artifacts"]) {
                 std::string digest = a["sha256"];
                 // The digest keeps its value and only its letters change case, so this row shows
                 // that digests must be written in lower case. The cast to unsigned char is needed
                 // because toupper is undefined for negative values other than EOF.
                 for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                 a["sha256"] = digest;
             }
         }), integrity},
        {"weights not listed", manifestEdit([](auto& m) {
             auto& list = m["artifacts"];
             for (std::size_t i = 0; i < list.size(); ++i) {
                 if (list[i]["path"] == "model.safetensors") list.erase(i);
             }
         }), integrity},
        {"second vocabulary entry disagrees", manifestEdit([](auto& m) {
             // Copies the vocabulary entry and gives the copy a size of 1. The first entry still
             // matches the file, so the row shows that one good entry does not excuse a second
             // that contradicts it.
             auto extra = m["artifacts"][2];
             extra["bytes"] = 1;
             m["artifacts"].push_back(extra);
         }), integrity},
        {"path out of the package", manifestEdit([](auto& m) {
             // The listed artifacts stay intact here; the extra path that climbs out of the folder
             // is enough to fail the package.
             m["artifacts"].push_back({{"path", "../manifest.json"}, {"bytes", 1}, {"sha256", std::string(64, 'a')}});
         }), integrity},
        {"zero bytes", manifestEdit([](auto& m) { m["artifacts"][0]["bytes"] = 0; }), integrity},
    };
    for (const auto& c : cases) {
        TinyModelPackage package;
        // The duplicate-entry row above relies on index 2 being the vocabulary, so a change in the
        // manifest's order stops the test here.
        ASSERT_EQ(package.manifest()["artifacts"][2]["path"], "vocab.txt");
        // The edit must come before the store is built, since the check runs in its constructor.
        c.edit(package);
        auto defaults = switchedOn();
        int changes = 0;
        auto store = storeOver(package, defaults);
        store->setOnChange([&] { ++changes; });
        EXPECT_EQ(store->installationState().get(), State{State::Failed{std::string(c.text)}}) << c.name;
        EXPECT_EQ(store->statusMessage().get(), std::string(c.text)) << c.name;
        // A failed package reports no size, even when its manifest states a valid one.
        EXPECT_EQ(store->installedPackageBytes().get(), std::nullopt) << c.name;
        EXPECT_FALSE(store->isEnabled()) << c.name;
        EXPECT_EQ(defaults.boolean(key), false) << c.name;
        EXPECT_EQ(changes, 0) << c.name;  // the callback is set after the check
    }
}

// Given executors, the digests run on the check executor; until the verdict
// is back on the main executor the assistant counts as switched off, then
// the store reports the change once.
TEST(OnDeviceModelPackageStore, ChecksOffTheMainThreadAndKeepsTheAssistantOffUntilThen) {
    for (const bool tampered : {false, true}) {
        SCOPED_TRACE(tampered ? "tampered" : "intact");
        TinyModelPackage package;
        if (tampered) package.append("model.safetensors", std::string(4, '\0'));
        auto defaults = switchedOn();
        ManualExecutor check, main;
        // With executors the constructor only queues the check, so the callback set below is in
        // place before the verdict arrives.
        Store store(defaults, package.root(), testing::tinyModelExpectation(), &check, &main);
        int changes = 0;
        store.setOnChange([&] { ++changes; });
        EXPECT_TRUE(store.isChecking());
        EXPECT_FALSE(store.isEnabled());
        EXPECT_EQ(store.installationState().get(), State{State::NotInstalled{}});
        // While the check is pending the stored switch stays on and only isEnabled answers false.
        // If it were written off here, an intact package would lose the user's choice.
        EXPECT_EQ(defaults.boolean(key), true);
        // Nothing reaches the main executor until the check executor has done its part.
        EXPECT_EQ(main.runUntilIdle(), 0u);

        // The check is a single job, and it posts a single job to the main executor, which applies
        // the verdict.
        EXPECT_EQ(check.runUntilIdle(), 1u);
        EXPECT_TRUE(store.isChecking());  // not until the main thread has the verdict
        EXPECT_EQ(main.runUntilIdle(), 1u);
        EXPECT_FALSE(store.isChecking());
        // The callback fires once for either verdict, so a listener also hears of a failure.
        EXPECT_EQ(changes, 1);
        if (tampered) {
            EXPECT_EQ(store.installationState().get(), State{State::Failed{std::string(Store::integrityText)}});
            EXPECT_FALSE(store.isEnabled());
            EXPECT_EQ(defaults.boolean(key), false);
        } else {
            EXPECT_EQ(store.installationState().get(), State{State::Ready{}});
            EXPECT_TRUE(store.isEnabled());
        }
    }
    // A verdict that arrives after the store is gone is dropped.
    TinyModelPackage package;
    auto defaults = switchedOn();
    ManualExecutor check, main;
    // Held by pointer so that the test can destroy the store while its verdict is still queued.
    auto store = std::make_unique<Store>(defaults, package.root(), testing::tinyModelExpectation(), &check, &main);
    check.runUntilIdle();
    store.reset();
    // The queued job still runs and is counted, but it must not touch the destroyed store.
    EXPECT_EQ(main.runUntilIdle(), 1u);
}

TEST(OnDeviceModelPackageStore, ReadsCamelCaseKeysToo) {
    TinyModelPackage package;
    auto manifest = package.manifest();
    nlohmann::json camel;
    for (auto& [k, v] : manifest.items()) {
        std::string name;
        bool upper = false;
        for (char ch : k) {
            // Drops the underscore and raises the letter after it, so embedding_dimension becomes
            // embeddingDimension. Only top-level keys are renamed; the artifact entries are copied
            // as they are.
            if (ch == '_') {
                upper = true;
                continue;
            }
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            upper = false;
        }
        camel[name] = v;
    }
    // Proves that the renaming took place; otherwise the test could pass on the snake-case keys.
    ASSERT_TRUE(camel.contains("embeddingDimension"));
    package.writeManifest(camel);
    // The switch is off here, and the package is still checked and found Ready: the state does not
    // depend on the switch.
    FakePreferences defaults;
    auto store = storeOver(package, defaults);
    EXPECT_EQ(store->installationState().get(), State{State::Ready{}});
}

}  // namespace
}  // namespace tavrin
