/*
 * Checks the rules that decide what a history holds and how it is written, without a keyring or an
 * encrypted file. Text is trimmed and cut first, a new entry is then merged into the old list, and
 * retention drops what is too old, in the future or over the limit. The surviving entries become
 * JSON objects inside a versioned envelope, and reading goes the same way back with strict checks.
 * Dates are given relative to the fixed `kNow`, and tests where calendar days matter also fix the
 * time zone, which is state of the whole process.
 */
#include "sources/history/CalculationHistoryEntry.h"
#include "sources/history/HistoryEnvelope.h"
#include "sources/history/HistoryRetention.h"
#include "sources/history/HistoryText.h"
#include "sources/history/LocalSearchHistoryEntry.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tavrin {
namespace {

using history_test::kNow;
using namespace std::chrono_literals;

LocalSearchHistoryEntry entry(std::string query, HistoryTimePoint createdAt) {
    return {Uuid::random(), std::move(query), createdAt};
}

// Entries carry random ids, so the tests compare the queries and their order instead.
std::vector<std::string> queries(const std::vector<LocalSearchHistoryEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.query);
    return out;
}

// Runs the test body with the process in a given time zone.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // Copied at once, because `setenv` may invalidate the pointer that `getenv` returned.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed variable; the destructor needs the same call
        // after restoring it.
        tzset();
    }
    ~ScopedTimeZone() {
        // A variable that was not set is removed again, as an empty TZ is not the same as none.
        if (previous_) setenv("TZ", previous_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

TEST(HistoryRetention, KeepsThirtyCalendarDaysUpToNowNewestFirst) {
    ScopedTimeZone zone("UTC");
    const auto cutoff = kNow - 24h * 30;
    // Given out of order, to show the sorting. In UTC, 30 calendar days are exactly 30 times 24
    // hours, so "edge" sits on the cutoff and stays, while "old" is one second too early.
    auto kept = retainedHistory(std::vector{entry("old", cutoff - 1s), entry("edge", cutoff), entry("mid", kNow - 1h),
                                            entry("now", kNow), entry("future", kNow + 1min),
                                            entry("mid-twin", kNow - 1h)},
                                kNow);
    // Equal dates keep their order; both ends of the window stay.
    EXPECT_EQ(queries(kept), (std::vector<std::string>{"now", "mid", "mid-twin", "edge"}));
}

TEST(HistoryRetention, CalendarDaysKeepTheTimeOfDayAcrossADaylightSavingChange) {
    ScopedTimeZone zone("Europe/Berlin");
    // 2024-04-15 12:00 CEST; 30 days earlier is 2024-03-16 12:00 CET, which
    // is only 30 days less one hour before in elapsed time.
    const auto now = std::chrono::system_clock::from_time_t(1713175200);
    // `now` is 10:00 UTC. Going back 30 times 24 hours gives 10:00 UTC on 16 March, but noon in
    // Berlin was 11:00 UTC that day, so the cutoff is an hour later.
    EXPECT_EQ(historyRetentionCutoff(now), now - 24h * 30 + 1h);
}

TEST(HistoryRetention, KeepsAtMostTwoHundredEntries) {
    // Exactly at the limit, one above it and several above it. Entry "0" is the newest, so "199"
    // is the last of the 200 that stay.
    for (std::size_t count : {200u, 201u, 205u}) {
        std::vector<LocalSearchHistoryEntry> entries;
        for (std::size_t i = 0; i < count; ++i) entries.push_back(entry(std::to_string(i), kNow - 1min * i));
        auto kept = retainedHistory(entries, kNow);
        ASSERT_EQ(kept.size(), 200u) << count;
        EXPECT_EQ(kept.back().query, "199") << "the oldest go first";
    }
}

TEST(HistoryRetention, MergingPutsTheNewEntryFirstAndDropsCanonicallyEqualQueries) {
    const std::vector<LocalSearchHistoryEntry> old{entry("caf\u00e9", kNow - 2h), entry("Cafe", kNow - 3h),
                                                   entry("ｃａｆｅ", kNow - 4h)};
    // "e" + combining acute equals the precomposed letter; case and width count.
    auto merged = mergedHistory(entry("cafe\u0301", kNow), old, kNow);
    EXPECT_EQ(queries(merged), (std::vector<std::string>{"cafe\u0301", "Cafe", "ｃａｆｅ"}));
}

TEST(HistoryText, TrimsAndCutsToFiveHundredCharacters) {
    // The ideographic space U+3000 is trimmed like the ASCII ones, and a query with nothing left
    // gives no value, so there is nothing to record.
    EXPECT_EQ(historyQuery(" \t\n\u3000 "), std::nullopt);
    EXPECT_EQ(historyQuery("  1+1 \n"), "1+1");
    std::string family;  // one character of five code points
    for (int i = 0; i < 501; ++i) family += "👨‍👩‍👧";
    const std::string cut = historyText(family);
    // Each family takes 18 bytes, so 9018 bytes are cut to 9000: the limit counts whole visible
    // characters, not bytes or code points, and never splits a family.
    EXPECT_EQ(cut.size(), family.size() / 501 * 500);
    EXPECT_EQ(historyText(std::string(500, 'a')), std::string(500, 'a'));
    EXPECT_EQ(historyText("\xff\xfe" + std::string(600, 'b')).size(), 500u) << "invalid bytes count one each";
}

TEST(HistoryEntries, RoundTripThroughTheirJsonForm) {
    const CalculationHistoryEntry calculation{Uuid::random(), "1/3", "1 ÷ 3", "0.333333333333",
                                              CalculationKind::unitConversion, historyDate(kNow + 123456us)};
    EXPECT_EQ(CalculationHistoryEntry::fromJson(toJson(calculation)), calculation);
    const auto json = toJson(calculation);
    EXPECT_EQ(json["kind"], "unitConversion");
    EXPECT_EQ(json["id"], calculation.id.toString()) << "upper-case identifier";
    // The date is a number of seconds, with the 123456 microseconds as its fraction.
    EXPECT_DOUBLE_EQ(json["createdAt"].get<double>(), 732196800.123456);

    const LocalSearchHistoryEntry search{Uuid::random(), "报告", historyDate(kNow - 1s)};
    EXPECT_EQ(LocalSearchHistoryEntry::fromJson(toJson(search)), search);
}

TEST(HistoryEntries, DecodingIsStrict) {
    const nlohmann::json good = toJson(CalculationHistoryEntry{Uuid::random(), "q", "e", "r", CalculationKind::date, kNow});
    struct Case {
        const char* what;
        const char* member;
        nlohmann::json value;  // null: the member is removed
    };
    // Each case changes a single member of a good object, so a refusal can only come from that
    // member. The value 1e300 is a valid JSON number, but too large for a time point, and has to
    // be refused before it is converted.
    const Case cases[] = {
        {"missing query", "query", nullptr},
        {"missing kind", "kind", nullptr},
        {"unknown kind", "kind", "currency"},
        {"kind of another case", "kind", "Date"},
        {"id not a UUID", "id", "42"},
        {"date as text", "createdAt", "732196800"},
        {"result as number", "result", 2},
        {"date not finite-sized", "createdAt", 1e300},
    };
    for (const Case& c : cases) {
        nlohmann::json bad = good;
        if (c.value.is_null()) bad.erase(c.member);
        else bad[c.member] = c.value;
        EXPECT_FALSE(CalculationHistoryEntry::fromJson(bad)) << c.what;
    }
    nlohmann::json extra = good;
    extra["note"] = "kept by a later version";
    EXPECT_TRUE(CalculationHistoryEntry::fromJson(extra)) << "members we do not know are ignored";
}

TEST(HistoryEnvelope, WritesCompactJsonWithEscapedSlashesAndReadsVersionOneOnly) {
    const Bytes bytes = encodeHistoryEnvelope(nlohmann::json::array({{{"query", "a/b"}}}));
    const std::string text(bytes.begin(), bytes.end());
    // JSON allows a slash to be escaped or not. The escaped form is what is written, and decoding
    // gives the plain slash back.
    EXPECT_NE(text.find(R"("a\/b")"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto entries = decodeHistoryEnvelope(bytes);
    ASSERT_TRUE(entries);
    EXPECT_EQ((*entries)[0]["query"], "a/b");

    auto decode = [](std::string_view json) {
        return decodeHistoryEnvelope({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    };
    // A well-formed envelope of another version has an error of its own; the malformed ones below
    // give a decoding error.
    EXPECT_EQ(decode(R"({"schemaVersion":2,"entries":[]})").error(),
              HistoryFailure(EncryptedHistoryError::unsupportedSchema));
    // The members must be present and of the right type: a version given as text is refused, and
    // so is an object where the list of entries belongs.
    for (std::string_view bad : {R"([])", R"({"entries":[]})", R"({"schemaVersion":1})",
                                 R"({"schemaVersion":"1","entries":[]})", R"({"schemaVersion":1,"entries":{}})",
                                 "not json"}) {
        auto result = decode(bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_TRUE(std::holds_alternative<HistoryDecodingError>(result.error())) << bad;
    }
}

}  // namespace
}  // namespace tavrin
