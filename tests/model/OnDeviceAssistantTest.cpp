// The palette with the real on-device store and assistant over the tiny
// test model: the assistant works on its own thread, so these tests pump
// the model's executors until its answer has come back.

#include "ai/ondevice/EncoderOnDeviceSearchAssistant.h"
#include "ai/ondevice/OnDeviceModelPackageStore.h"
#include "support/model/ModelHarness.h"
#include "support/ondevice/TinyModelPackage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;

struct OnDevicePalette {
    explicit OnDevicePalette(std::function<void(const TinyModelPackage&)> arrange = {}) {
        // The package has to be changed before the store is built, since the store judges it
        // during construction: the second test sees the verdict before start() is called.
        if (arrange) arrange(package);
        storeDefaults.setBoolean(OnDeviceModelPackageStore::enabledKey, true);
        harness = std::make_unique<ModelHarness>(nullptr, [this](SearchServices& services) {
            // The raw pointer is taken before the ownership moves into the services, because the
            // unique_ptr is empty afterwards. The store below is handled the same way.
            auto assistantOwned = std::make_unique<EncoderOnDeviceSearchAssistant>(32);
            assistant = assistantOwned.get();
            services.onDeviceSearchAssistant = std::move(assistantOwned);
            auto storeOwned = std::make_unique<OnDeviceModelPackageStore>(storeDefaults, package.root(),
                                                                          tinyModelExpectation());
            store = storeOwned.get();
            services.onDeviceSearchAssistantStore = std::move(storeOwned);
        });
        harness->applicationLocator->add("pixelpro", "PixelPro");
        harness->applicationLocator->add("consolebox", "Console Box");
        harness->applicationLocator->add("mailroom", "Mailroom");
    }

    // Pumps until `done` holds, for at most about a minute of real time.
    bool pumpUntil(const std::function<bool()>& done) {
        // Each round pumps first, then asks, then sleeps 1 ms to give the assistant's thread time
        // to work. 60000 rounds make about 60 s, after which the caller gets false instead of a
        // hang.
        for (int i = 0; i < 60000; ++i) {
            harness->pump();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    TinyModelPackage package;
    FakePreferences storeDefaults;
    // Both pointers are borrowed: the objects belong to the services given to the harness, so they
    // must not be used once it is gone.
    EncoderOnDeviceSearchAssistant* assistant = nullptr;
    OnDeviceModelPackageStore* store = nullptr;
    // Declared last and so destroyed first: the store and the assistant go before the package
    // folder and the preferences they work on.
    std::unique_ptr<ModelHarness> harness;
};

TEST(OnDeviceAssistantInThePalette, SuggestsAnApplicationWhosePurposeMatches) {
    OnDevicePalette p;
    auto& h = *p.harness;
    h.model().start();
    // The warm-up embeds the three applications and the video prototypes.
    ASSERT_TRUE(p.pumpUntil([&] { return p.assistant->embeddedTextCount() >= 3 + 48; }));

    // Typed after the warm-up has embedded everything, so the answer does not race with it. The
    // 200 ms are virtual time and cover the typing delay; the answer itself needs real time and is
    // awaited below.
    h.type("Console Box");
    h.advance(200ms);
    ASSERT_TRUE(p.pumpUntil([&] { return !h.state().localOnDeviceResults.get().empty(); }));
    const auto& rows = h.state().localOnDeviceResults.get();
    EXPECT_EQ(rows.front().title, "Console Box");
    EXPECT_EQ(rows.front().reason, "本机 AI 建议：用途描述相近");
    EXPECT_EQ(p.store->statusMessage().get(), std::nullopt);
}

TEST(OnDeviceAssistantInThePalette, ATamperedPackageSwitchesTheAssistantOff) {
    // One appended byte is enough for the model file to miss its expected content.
    OnDevicePalette p([](const TinyModelPackage& package) { package.append("model.safetensors", "x"); });
    auto& h = *p.harness;
    EXPECT_FALSE(p.store->isEnabled());
    EXPECT_EQ(p.store->statusMessage().get(), std::string(OnDeviceModelPackageStore::integrityText));
    // The switch is also turned off in the preferences, so the refusal outlasts this store object.
    EXPECT_EQ(p.storeDefaults.boolean(OnDeviceModelPackageStore::enabledKey), false);
    h.model().start();
    h.type("Console Box");
    h.advance(200ms);
    // The extra time gives a late warm-up or suggestion the chance to show itself. A count of zero
    // means that not even the warm-up reached the model.
    h.advance(3s);
    EXPECT_TRUE(h.state().localOnDeviceResults.get().empty());
    EXPECT_EQ(p.assistant->embeddedTextCount(), 0u);
}

}  // namespace
}  // namespace tavrin::testing
