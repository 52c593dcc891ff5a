/*
 * Drives the three-step introduction through its public calls, with two callbacks that record when
 * it asks to close and to open the palette. Stepping is clamped at both ends and saves nothing;
 * completing it stores a flag in the preferences and then runs the callbacks. The step label and
 * the hot key conflict fix are static functions, tested without a flow object.
 */
#include "app/OnboardingFlow.h"

#include "support/FakePreferences.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(OnboardingFlowTest, StepsButtonsAndCompletion) {
    testing::FakePreferences defaults;
    std::vector<std::string> events;
    OnboardingFlow flow(defaults, [&] { events.push_back("close"); }, [&] { events.push_back("palette"); });

    struct Row {
        int step;
        bool showsBack;
        const char* forward;
    };
    const Row rows[] = {{0, false, "知道了，下一步"}, {1, true, "下一步"}, {2, true, "开始使用岚衡"}};
    // Each row is checked before next() is called, so row 0 describes the starting step. The third
    // next() is made on the last step and must change nothing.
    for (const auto& row : rows) {
        EXPECT_EQ(flow.step(), row.step);
        EXPECT_EQ(flow.showsBack(), row.showsBack);
        EXPECT_EQ(flow.forwardTitle(), row.forward);
        // The property read by name has to agree with the getter at each step.
        EXPECT_EQ(std::get<std::string>(*flow.properties().value("forwardTitle")), row.forward);
        flow.next();
    }
    EXPECT_EQ(flow.step(), 2);  // no step past the last
    // One call more than there are steps to undo: 2, 1, 0, and then still 0.
    flow.back();
    flow.back();
    flow.back();
    EXPECT_EQ(flow.step(), 0);
    EXPECT_FALSE(defaults.boolean("hasCompletedOnboarding"));

    flow.complete();
    EXPECT_EQ(defaults.boolean("hasCompletedOnboarding"), true);
    // The order matters here: close is reported before the palette is opened.
    EXPECT_EQ(events, (std::vector<std::string>{"close", "palette"}));
}

TEST(OnboardingFlowTest, StepDotsLabel) {
    testing::FakePreferences defaults;
    AppLocalization localization(defaults, std::make_shared<StringTable>(std::map<std::string, std::string, std::less<>>{
                                               {"第 %d 步，共 %d 步", "Step %d of %d"}}));
    localization.setLanguage(AppLanguage::zhHans);
    // Steps are counted from 0 inside and from 1 in the label, so step 0 reads as 1 of 3 and step
    // 2 as 3 of 3.
    EXPECT_EQ(OnboardingFlow::stepDotsLabel(localization, 0), "第 1 步，共 3 步");
    localization.setLanguage(AppLanguage::en);
    EXPECT_EQ(OnboardingFlow::stepDotsLabel(localization, 2), "Step 3 of 3");
}

TEST(OnboardingFlowTest, ConflictFixAppliesTheDefaultKeyOnlyWhileTheConflictHolds) {
    testing::FakePreferences defaults;
    HotKeySettingsStore store(defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault());
    int applied = 0;
    store.setOnApply([&](const HotKeyConfiguration&) {
        ++applied;
        // A default result stands for a successful registration, which is why no error is expected
        // below.
        return HotKeySettingsStore::RegistrationResult{};
    });
    store.save({49, HotKeyConfiguration::commandFlag | HotKeyConfiguration::shiftFlag, "Space"});
    ASSERT_TRUE(store.isSpotlightConflict());
    OnboardingFlow::resolveConflict(store);
    EXPECT_EQ(store.configuration(), HotKeyConfiguration::paletteDefault());
    EXPECT_FALSE(store.isSpotlightConflict());
    EXPECT_EQ(store.statusMessage(), "快捷键已更新为 Alt+Space。");
    EXPECT_FALSE(store.hasRegistrationError());
    OnboardingFlow::resolveConflict(store);
    // One application across the save and both fixes: the second fix finds the default key in
    // place and no conflict, so it must leave the store alone.
    EXPECT_EQ(applied, 1);
}

}  // namespace
}  // namespace tavrin
