/*
 * Checks how a registry exposes a model's observables by name. The test model binds its
 * observables in its constructor; the tests then read and write by name through the registry,
 * watching either its change callback or the observers of the observable itself. Values cross as
 * PropertyValue, so a write has to fit the observable's own type before it is stored.
 */
#include "core/observation/PropertyRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin {
namespace {

enum class Mode { local, web };

// A small model shaped like the ones that register their state.
struct Model {
    Observable<std::string> query;
    Observable<std::int64_t> selectedIndex{0};
    Observable<Mode> mode{Mode::local};
    Observable<std::optional<std::string>> notice;
    // Members are destroyed in reverse order, so the registry goes first, while the observables
    // bound to it still exist.
    PropertyRegistry registry;  // after the observables it binds

    Model() {
        registry.bindWritable("query", query);
        registry.bindWritable("selectedIndex", selectedIndex);
        // The converter gives the enum a text form. Names bound with bind rather than bindWritable
        // refuse writes, so setting "mode" returns false later on.
        registry.bind("mode", mode, [](Mode m) { return std::string(m == Mode::local ? "local" : "web"); });
        registry.bind("notice", notice);
    }
};

TEST(PropertyRegistryTest, ExposesBoundValuesAndAnnouncesOnlyRealChanges) {
    Model model;
    std::vector<std::string> changed;
    auto subscription = model.registry.onChanged([&](const std::string& name) { changed.push_back(name); });

    EXPECT_EQ(model.registry.names(), (std::vector<std::string>{"query", "selectedIndex", "mode", "notice"}));
    EXPECT_EQ(model.registry.value("mode"), PropertyValue(std::string("local")));
    EXPECT_EQ(model.registry.value("notice"), PropertyValue());
    EXPECT_EQ(model.registry.value("missing"), std::nullopt);

    // The mode is already local, so this call announces nothing; only the step to web adds "mode"
    // to the list.
    model.mode.set(Mode::local);
    model.mode.set(Mode::web);
    model.notice.set("已复制");
    // No observable is bound under "results", yet the name still reaches the callback.
    model.registry.notifyChanged("results");
    EXPECT_EQ(changed, (std::vector<std::string>{"mode", "notice", "results"}));
    EXPECT_EQ(model.registry.value("notice"), PropertyValue(std::string("已复制")));
}

TEST(PropertyRegistryTest, WritesFromTheViewAreConvertedOrRefused) {
    struct Case {
        const char* name;
        PropertyValue value;
        bool accepted;
        std::int64_t stored;
    };
    // A refused write leaves the initial 0 in place, hence the stored column. 5.0 converts exactly
    // to 5, while 1e19 lies beyond the int64 maximum of about 9.22e18.
    const Case cases[] = {
        {"integer", std::int64_t{4}, true, 4},
        {"whole double", 5.0, true, 5},
        {"fractional double", 5.5, false, 0},
        {"huge double", 1e19, false, 0},
        {"text", std::string("4"), false, 0},
        {"boolean", true, false, 0},
        {"absent", PropertyValue(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        EXPECT_EQ(model.registry.set("selectedIndex", c.value), c.accepted);
        EXPECT_EQ(model.selectedIndex.get(), c.stored);
    }
}

TEST(PropertyRegistryTest, ReadOnlyUnknownAndDuplicateNames) {
    Model model;
    EXPECT_TRUE(model.registry.isWritable("query"));
    EXPECT_FALSE(model.registry.isWritable("mode"));
    EXPECT_FALSE(model.registry.set("mode", std::string("web")));
    EXPECT_FALSE(model.registry.set("missing", true));
    EXPECT_TRUE(model.registry.set("query", std::string("abc")));
    EXPECT_EQ(model.query.get(), "abc");
    // Adding a name twice throws instead of replacing the first binding.
    EXPECT_THROW(model.registry.add("query", [] { return PropertyValue(); }), std::logic_error);
}

TEST(PropertyRegistryTest, ViewWriteRunsPropertyObserversEvenWhenEqual) {
    Model model;
    int writes = 0;
    int changes = 0;
    auto observer = model.query.onWrite([&] { ++writes; });
    auto change = model.query.onDidChange([&] { ++changes; });
    model.registry.set("query", std::string("x"));
    model.registry.set("query", std::string("x"));
    // The second "x" equals the stored text: it counts as a write but not as a change.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace tavrin
