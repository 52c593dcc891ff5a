/*
 * Checks which announcements a write makes, and in what order. A change calls the will-change
 * listeners while the old value is still readable, then the did-change and the write listeners
 * with the new one. A listener lasts as long as its Subscription, which may be dropped during an
 * announcement or outlive the observable.
 */
#include "core/observation/Observable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// Records every announcement of one observable with the value seen then.
template <class T>
struct Recorder {
    std::vector<std::string> events;
    // Declared after events and therefore destroyed first, so the listeners are gone before the
    // vector they write to.
    Subscription will, did, written;

    // The listeners copy show, which ends with the constructor, but reach events through this, so
    // a recorder must stay where it was built.
    explicit Recorder(Observable<T>& observable, std::function<std::string(const T&)> show) {
        will = observable.onWillChange([&, show] { events.push_back("will " + show(observable.get())); });
        did = observable.onDidChange([&, show] { events.push_back("did " + show(observable.get())); });
        written = observable.onWrite([&, show] { events.push_back("write " + show(observable.get())); });
    }
};

TEST(ObservableTest, WritesAnnounceChangesOnlyWhenTheyChangeSomething) {
    struct Case {
        const char* name;
        void (*write)(Observable<std::string>&);
        std::vector<std::string> events;
    };
    // Only set compares values: an equal one skips will and did but still announces the write.
    // setAlways and mutate announce all three even when nothing changed.
    const Case cases[] = {
        {"set equal", [](Observable<std::string>& o) { EXPECT_FALSE(o.set("a")); }, {"write a"}},
        {"set different", [](Observable<std::string>& o) { EXPECT_TRUE(o.set("b")); },
         {"will a", "did b", "write b"}},
        {"setAlways equal", [](Observable<std::string>& o) { o.setAlways("a"); }, {"will a", "did a", "write a"}},
        {"mutate without change", [](Observable<std::string>& o) { o.mutate([](std::string&) {}); },
         {"will a", "did a", "write a"}},
        {"mutate in place", [](Observable<std::string>& o) { o.mutate([](std::string& s) { s += "z"; }); },
         {"will a", "did az", "write az"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Observable<std::string> observable("a");
        Recorder<std::string> recorder(observable, [](const std::string& s) { return s; });
        c.write(observable);
        EXPECT_EQ(recorder.events, c.events);
    }
}

TEST(ObservableTest, ValuesWithoutEqualityAlwaysAnnounce) {
    Observable<std::function<void()>> callback;
    int changes = 0;
    auto subscription = callback.onDidChange([&] { ++changes; });
    // Two std::function values cannot be compared, so even null over null counts as a change.
    EXPECT_TRUE(callback.set(nullptr));
    EXPECT_TRUE(callback.set(nullptr));
    EXPECT_EQ(changes, 2);
}

TEST(ObservableTest, DroppedSubscriptionsStopListeningEvenDuringAnAnnouncement) {
    Observable<int> value(0);
    std::vector<std::string> calls;
    Subscription second;
    auto first = value.onDidChange([&] {
        calls.push_back("first");
        second.reset();  // removed before its turn in this same announcement
    });
    // Subscribed after first and so due after it, which gives first the chance to remove it.
    second = value.onDidChange([&] { calls.push_back("second"); });
    value.set(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));

    first.reset();
    value.set(2);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(ObservableTest, SubscriptionMayOutliveTheObservable) {
    Subscription subscription;
    {
        Observable<int> value(0);
        subscription = value.onDidChange([] {});
    }
    subscription.reset();  // must not touch the destroyed observable
    SUCCEED();
}

TEST(ObservableTest, ListenerWritingAgainSeesANestedCompleteAnnouncement) {
    // A property observer that clamps what was written.
    Observable<int> index(0);
    std::vector<int> didValues;
    auto did = index.onDidChange([&] { didValues.push_back(index.get()); });
    // set(7) announces did 7, then this listener calls set(3), which announces did 3 and runs the
    // listener again. Now 3 is not above 3, so the nesting ends.
    auto clamp = index.onWrite([&] {
        if (index.get() > 3) index.set(3);
    });
    index.set(7);
    EXPECT_EQ(index.get(), 3);
    EXPECT_EQ(didValues, (std::vector<int>{7, 3}));
}

}  // namespace
}  // namespace tavrin
