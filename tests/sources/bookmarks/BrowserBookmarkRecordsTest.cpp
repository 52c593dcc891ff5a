// The snapshot's JSON form and the validation every stored snapshot passes.

#include "sources/bookmarks/BrowserBookmarkSnapshot.h"
#include "sources/bookmarks/SnapshotValidation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

// Shared by the source, its bookmarks and the id handed to validation, so a random id put in any
// one place is a mismatch.
const Uuid sourceID = *Uuid::fromString("8F3C0D6E-2B1A-4C5D-9E8F-0A1B2C3D4E5F");

// The parse result is used unchecked, so pass only addresses that parse.
ImportedBrowserBookmark bookmark(std::string title, std::string url, std::vector<std::string> folders = {}) {
    return {.sourceID = sourceID, .title = std::move(title), .folders = std::move(folders),
            .root = BrowserBookmarkRoot::bookmarkBar, .url = *Url::parse(url)};
}

// A valid baseline that the tests change one thing at a time. Its values are picked to expose
// losses: the device number is the largest 64-bit value, which a double cannot hold exactly, the
// format differs from the one assumed when the field is absent, and the two counters differ, so
// swapping them would show.
BrowserBookmarkSnapshot snapshot() {
    return {.schemaVersion = 1,
            .source = {.id = sourceID,
                       .browserName = "Chrome",
                       .profileName = "Default",
                       .authorizationData = {1, 2, 3},
                       .fileIdentity = {~std::uint64_t{0}, 42},
                       .format = BrowserBookmarkSourceFormat::netscapeHTML,
                       .readingEnabled = false},
            .bookmarks = {bookmark("中文 Title", "https://example.com/?q=1", {"开发", "Dev"})},
            .skippedUnsafeURLs = 2,
            .skippedDuplicates = 1};
}

TEST(BrowserBookmarkSnapshotJSON, RoundTripsAndUsesTheFieldNames) {
    const std::string text = encodeSnapshotJSON(snapshot());
    EXPECT_EQ(decodeSnapshotJSON(text), snapshot());
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["source"]["authorizationData"], "AQID");
    EXPECT_EQ(json["source"]["fileIdentity"]["device"].get<std::uint64_t>(), ~std::uint64_t{0});
    // These spellings are part of the stored form; renaming an enum value in code must leave them
    // alone, or existing snapshots no longer decode.
    EXPECT_EQ(json["source"]["format"], "netscape-html");
    EXPECT_EQ(json["bookmarks"][0]["root"], "bookmark_bar");
    EXPECT_EQ(json["bookmarks"][0]["sourceID"], sourceID.toString());
}

TEST(BrowserBookmarkSnapshotJSON, DecodingRules) {
    // Encodes the valid snapshot, changes the JSON tree and decodes the result, so a refusal can
    // only come from that one change.
    auto edited = [](auto edit) {
        auto json = nlohmann::json::parse(encodeSnapshotJSON(snapshot()));
        edit(json);
        return decodeSnapshotJSON(json.dump());
    };
    auto withoutFormat = edited([](auto& j) { j["source"].erase("format"); });
    ASSERT_TRUE(withoutFormat);
    // The baseline is netscapeHTML, so chromium here can only be the fallback for a missing field.
    // An unknown format name gets no such fallback and is refused, as the next check shows.
    EXPECT_EQ(withoutFormat->source.format, BrowserBookmarkSourceFormat::chromium);
    EXPECT_FALSE(edited([](auto& j) { j["source"]["format"] = "opera"; }));
    EXPECT_FALSE(edited([](auto& j) { j["source"].erase("readingEnabled"); }));
    EXPECT_FALSE(edited([](auto& j) { j["bookmarks"][0]["root"] = "menu"; }));
    EXPECT_FALSE(edited([](auto& j) { j["source"]["authorizationData"] = "not base64!"; }));
    EXPECT_FALSE(edited([](auto& j) { j.erase("skippedDuplicates"); }));
    EXPECT_EQ(edited([](auto& j) { j["schemaVersion"] = 2; })->schemaVersion, 2);  // refused by validation
    // Malformed JSON must give an empty result; an exception escaping the decoder would fail the
    // test.
    EXPECT_FALSE(decodeSnapshotJSON("{"));
}

TEST(SnapshotValidation, LimitsAndSafetyRules) {
    using E = BrowserBookmarkVaultError;
    // Fills the snapshot with copies of one bookmark. Repeated addresses are no error to
    // validation, as the row with 10000 of them shows.
    auto many = [](int bookmarks, int unsafe, int duplicates) {
        BrowserBookmarkSnapshot s = snapshot();
        s.bookmarks.assign(static_cast<std::size_t>(bookmarks), bookmark("t", "https://a.com/"));
        s.skippedUnsafeURLs = unsafe;
        s.skippedDuplicates = duplicates;
        return s;
    };
    auto edited = [](auto edit) {
        BrowserBookmarkSnapshot s = snapshot();
        edit(s);
        return s;
    };
    // No error means the snapshot must be accepted. Skipped duplicates count towards the limit of
    // 10000: 9999 + 1 passes, 10000 + 1 does not. Text limits come in pairs around the edge, such
    // as titles of 2048 and 2049 bytes. A blank title is allowed, but a blank browser name or an
    // empty folder name is not.
    const struct {
        std::string name;
        BrowserBookmarkSnapshot snapshot;
        std::optional<E> error;
    } cases[] = {
        {"valid", snapshot(), std::nullopt},
        {"10000 bookmarks", many(10000, 0, 0), std::nullopt},
        {"9999 and a duplicate", many(9999, 0, 1), std::nullopt},
        {"10000 and a duplicate", many(10000, 0, 1), E::invalidSnapshot},
        {"negative counter", many(1, -1, 0), E::invalidSnapshot},
        {"schema 2", edited([](auto& s) { s.schemaVersion = 2; }), E::invalidSnapshot},
        {"other source", edited([](auto& s) { s.source.id = Uuid::random(); }), E::invalidSnapshot},
        {"bookmark of other source", edited([](auto& s) { s.bookmarks[0].sourceID = Uuid::random(); }), E::invalidSnapshot},
        {"blank browser", edited([](auto& s) { s.source.browserName = " \n"; }), E::invalidSnapshot},
        {"long profile", edited([](auto& s) { s.source.profileName = std::string(257, 'p'); }), E::invalidSnapshot},
        {"no authorisation", edited([](auto& s) { s.source.authorizationData.clear(); }), E::invalidSnapshot},
        {"inode 0", edited([](auto& s) { s.source.fileIdentity.inode = 0; }), E::invalidSnapshot},
        {"title 2048", edited([](auto& s) { s.bookmarks[0].title = std::string(2048, 't'); }), std::nullopt},
        {"blank title", edited([](auto& s) { s.bookmarks[0].title = "  "; }), std::nullopt},
        {"title 2049", edited([](auto& s) { s.bookmarks[0].title = std::string(2049, 't'); }), E::invalidSnapshot},
        {"empty folder", edited([](auto& s) { s.bookmarks[0].folders = {""}; }), E::invalidSnapshot},
        {"33 folders", edited([](auto& s) { s.bookmarks[0].folders.assign(33, "f"); }), E::invalidSnapshot},
        {"credentials", edited([](auto& s) { s.bookmarks[0].url = *Url::parse("http://u:p@a.com/"); }), E::invalidSnapshot},
        {"file URL", edited([](auto& s) { s.bookmarks[0].url = *Url::parse("file:///etc/passwd"); }), E::invalidSnapshot},
        {"estimate over 32 MiB", edited([](auto& s) {
             // Each bookmark carries 2048 + 2 × 2048 = 6144 bytes of text, 18,432,000 for all
             // 3000. The count and the title length are within their own limits, so it is the
             // total that trips, with an error of its own.
             s.bookmarks.assign(3000, bookmark(std::string(2048, 't'), "https://a.com/", std::vector<std::string>(
                                                                                             2, std::string(2048, 'f'))));
         }),
         E::limitExceeded},
    };
    for (const auto& row : cases) {
        auto result = validateSnapshot(row.snapshot, sourceID);
        // Turns success into no value and failure into its error, so both kinds of row go through
        // one comparison.
        EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), row.error) << row.name;
    }
}

}  // namespace
}  // namespace tavrin
