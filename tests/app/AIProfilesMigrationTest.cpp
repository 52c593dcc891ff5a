/*
 * Runs AIProfilesMigration on fake preferences and checks where the resulting profile envelope
 * came from: an older configuration, an already stored envelope or a new default. The caller
 * passes a callback that tells whether the writes lasted, and the older configuration may be
 * removed only once it says yes. Within a test the runs share one set of preferences, so each
 * starts from what the previous one left and their order matters.
 */
#include "app/AIProfilesMigration.h"

#include "support/FakePreferences.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// User defaults whose writes can be made to fail, as a full disk would.
class FlakyPreferences : public testing::FakePreferences {
public:
    bool failWrites = false;
    // Describes the latest setValue call only; a later successful write clears it.
    bool lastWriteFailed = false;
    // A failed write drops the value without any signal to the caller, and the earlier value
    // stays. Only the flag shows it, which is why the test hands it to the migration through a
    // callback.
    void setValue(std::string_view key, nlohmann::json value) override {
        lastWriteFailed = failWrites;
        if (!failWrites) FakePreferences::setValue(key, std::move(value));
    }
};

void storeJson(platform::Preferences& defaults, const char* key, const nlohmann::json& json) {
    const std::string text = json.dump();
    defaults.setData(key, Bytes(text.begin(), text.end()));
}

// An absent key gives a null JSON value, which differs from any stored object, so a comparison
// fails plainly.
nlohmann::json storedJson(const platform::Preferences& defaults, const char* key) {
    auto data = defaults.data(key);
    return data ? nlohmann::json::parse(data->begin(), data->end()) : nlohmann::json();
}

const nlohmann::json kLegacy = {{"provider", "deepSeek"}, {"endpoint", "https://api.deepseek.com/v1"}, {"model", "x"}};

TEST(AIProfilesMigrationTest, OlderConfigurationBecomesAProfileAndGoesOnlyAfterTheWrite) {
    FlakyPreferences defaults;
    storeJson(defaults, AIProfilesMigration::kLegacyConfigurationKey, kLegacy);
    // Captures the preferences by reference, so each call sees the outcome of the latest write and
    // the same callback serves all three runs.
    auto persisted = [&] { return !defaults.lastWriteFailed; };

    // Switched on only after the older configuration is stored, or that would be dropped too.
    defaults.failWrites = true;
    auto failed = AIProfilesMigration::run(defaults, persisted);
    // The source tells where the envelope came from, not that it was saved: it is "migrated" even
    // though the write failed.
    EXPECT_EQ(failed.source, AIProfilesMigration::Source::migrated);
    EXPECT_FALSE(failed.savedProfiles);
    EXPECT_FALSE(failed.removedLegacyConfiguration);
    EXPECT_EQ(storedJson(defaults, AIProfilesMigration::kLegacyConfigurationKey), kLegacy);  // nothing lost

    // The failed run left the older configuration in place, so the second run can migrate it
    // again.
    defaults.failWrites = false;
    auto outcome = AIProfilesMigration::run(defaults, persisted);
    EXPECT_TRUE(outcome.removedLegacyConfiguration);
    EXPECT_FALSE(defaults.data(AIProfilesMigration::kLegacyConfigurationKey));
    const auto envelope = storedJson(defaults, AIProfilesMigration::kProfilesKey);
    ASSERT_EQ(envelope["profiles"].size(), 1u);
    EXPECT_EQ(envelope["profiles"][0]["name"], "原有配置");
    EXPECT_EQ(envelope["profiles"][0]["configuration"], kLegacy);
    EXPECT_EQ(envelope["activeProfileID"], envelope["profiles"][0]["id"]);
    EXPECT_EQ(envelope["legacyKeyProfileID"], envelope["profiles"][0]["id"]);

    auto again = AIProfilesMigration::run(defaults, persisted);  // the next start keeps it
    EXPECT_EQ(again.source, AIProfilesMigration::Source::stored);
    // Equality covers the ids too, so a later start must not generate new ones.
    EXPECT_EQ(again.envelope, envelope);
}

TEST(AIProfilesMigrationTest, FirstStartAndRepairs) {
    testing::FakePreferences defaults;
    // Starts as true so that the false checked below must have been written by the run.
    defaults.setBoolean(AIProfilesMigration::kIntentV2EnabledKey, true);
    // This configuration cannot be decoded, so a default profile is created instead of a migrated
    // one.
    storeJson(defaults, AIProfilesMigration::kLegacyConfigurationKey, {{"provider", "unknown"}});
    auto created = AIProfilesMigration::run(defaults, [] { return true; });
    EXPECT_EQ(created.source, AIProfilesMigration::Source::created);
    EXPECT_EQ(created.envelope["profiles"][0]["name"], "默认配置");
    EXPECT_EQ(created.envelope["profiles"][0]["configuration"]["model"], "gpt-5");
    EXPECT_FALSE(created.envelope.contains("legacyKeyProfileID"));
    EXPECT_TRUE(defaults.data(AIProfilesMigration::kLegacyConfigurationKey));  // undecodable: left in place
    EXPECT_EQ(defaults.boolean(AIProfilesMigration::kIntentV2EnabledKey), false);

    // An active id that names no profile becomes the first profile's.
    auto envelope = created.envelope;
    // A well-formed id that no profile has, so the repair is triggered by the failed match and not
    // by the format.
    envelope["activeProfileID"] = "00000000-0000-4000-8000-000000000000";
    storeJson(defaults, AIProfilesMigration::kProfilesKey, envelope);
    auto repaired = AIProfilesMigration::run(defaults, [] { return true; });
    EXPECT_EQ(repaired.envelope["activeProfileID"], created.envelope["profiles"][0]["id"]);
    // The repaired id is written back as well as returned, so the next start reads the corrected
    // envelope.
    EXPECT_EQ(storedJson(defaults, AIProfilesMigration::kProfilesKey)["activeProfileID"],
              created.envelope["profiles"][0]["id"]);
}

}  // namespace
}  // namespace tavrin
