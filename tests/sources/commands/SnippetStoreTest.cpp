// The snippet store on real files: validation and name keys, the private
// file, and an unreadable file that is kept instead of being written over.

#include "sources/commands/SnippetStore.h"

#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace tavrin {
namespace {

using testing::TemporaryFolder;

// Exercises the store through real files in a temporary folder: a test writes JSON or builds
// snippets in memory, lets a store load or save, then looks at the list, the status message and
// the bytes on disk. Loading happens in the constructor, so a file has to be in place before its
// store is created, and a second store on the same folder shows what was really saved. Damage to
// the file as a whole is handled apart from single entries that break a rule, which are merely
// dropped.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The mask removes the file type but keeps the setuid, setgid and sticky bits, so comparing with
// 0600 also catches those. The struct starts zeroed, so a failed stat yields 0 and not a random
// mode.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Each inner pair starts with a string, which makes nlohmann::json build an object and not an
// array of arrays. The random id keeps entries from clashing by id, so a test sees only the rule
// it is about.
nlohmann::json entry(const std::string& title, std::vector<std::string> aliases, const std::string& body = "正文") {
    return {{"id", Uuid::random().toString()}, {"title", title},     {"aliases", aliases},
            {"body", body},                     {"createdAt", 10.5}, {"updatedAt", 20.25}};
}

// Limits are tested from both sides: 80 characters pass as a title and 81 do not. The body is
// trimmed before it is measured, so 10000 characters with blanks around them still pass. Blank
// aliases are no error, so the case with an empty body reports the body.
TEST(SnippetStore, ValidationChecksInOrder) {
    TemporaryFolder folder;
    SnippetStore store(folder.path());
    const std::string eighty(80, 'x');
    const std::string tenThousand(10000, 'y');
    std::string twentyAliases;
    // The title joins the alias set. Nineteen aliases therefore make twenty names and pass, while
    // these twenty make twenty-one and fail. The trailing separator adds no empty alias.
    for (int i = 0; i < 20; ++i) twentyAliases += "alias" + std::to_string(i) + ",";
    std::string nineteenAliases;
    for (int i = 0; i < 19; ++i) nineteenAliases += "alias" + std::to_string(i) + "\n";
    struct Case {
        std::string title, aliases, body;
        std::optional<SnippetStoreError> error;
    };
    const Case cases[] = {
        {"  ", "", "b", SnippetStoreError::missingTitle},
        {eighty + "x", "", "b", SnippetStoreError::titleTooLong},
        {eighty, "", "b", std::nullopt},
        {"t", " \n", "", SnippetStoreError::missingBody},
        {"t", "", tenThousand + "y", SnippetStoreError::bodyTooLong},
        {"t", "", " " + tenThousand + "\n", std::nullopt},
        {"t", std::string(81, 'a'), "b", SnippetStoreError::aliasTooLong},
        {"t", twentyAliases, "b", SnippetStoreError::tooManyAliases},
        {"t", nineteenAliases, "b", std::nullopt},
        {"标题", "签名、", "b", std::nullopt},
    };
    for (const auto& c : cases) {
        auto snippet = store.validatedSnippet(Uuid::random(), {}, c.title, c.aliases, c.body);
        if (c.error) {
            // Must stop the test here, since error() may be read only when there is no snippet.
            ASSERT_FALSE(snippet) << c.title.substr(0, 10);
            EXPECT_EQ(snippet.error(), *c.error) << c.title.substr(0, 10);
        } else {
            // The streamed text is evaluated only if the check fails, so error() is not called on
            // a valid snippet.
            EXPECT_TRUE(snippet) << c.title.substr(0, 10) << " " << describe(snippet.error());
        }
    }
}

TEST(SnippetStore, NamesCompareByTheirKey) {
    TemporaryFolder folder;
    SnippetStore store(folder.path());
    // ab, ＡＢ and "a b" share one key; " Title " and "TI TLE" are the title's.
    auto snippet = store.validatedSnippet(Uuid::random(), {}, " Title ", "ab，ＡＢ，a b；TI TLE;、", "body");
    ASSERT_TRUE(snippet);
    EXPECT_EQ(snippet->title, "Title");
    // The first spelling of a key stays: "ab" wins over its two variants, and the title wins over
    // "TI TLE".
    EXPECT_EQ(snippet->aliases, (std::set<std::string>{"Title", "ab"}));
    EXPECT_EQ(SnippetStore::splitAliases("a,b，c、d;e；f\ng\r\nh\u2028i,,"),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));

    store.snippets.set({*snippet});
    // The collision check looks at the list set above and compares whole keys: the wide, spaced
    // form matches "ab", while "abc" does not.
    EXPECT_TRUE(store.hasNameCollision({"Ａ Ｂ"}));
    EXPECT_TRUE(store.hasNameCollision({"title"}));
    EXPECT_FALSE(store.hasNameCollision({"abc"}));

    // Updating with its own names does not collide with itself; another
    // snippet's title does.
    EXPECT_TRUE(store.update(snippet->id, "Title", "ab, new", "changed"));
    EXPECT_EQ(store.snippet(snippet->id)->body, "changed");
    auto other = store.validatedSnippet(Uuid::random(), {}, "Other", "", "x");
    // Added straight to the list, because update() works only on an id that is already there.
    store.snippets.mutate([&](auto& list) { list.push_back(*other); });
    EXPECT_EQ(store.update(other->id, "Other", "TITLE", "x").error(), SnippetStoreError::duplicateAlias);
    EXPECT_EQ(store.update(Uuid::random(), "x", "", "x").error(), SnippetStoreError::notFound);
}

TEST(SnippetStore, SavesAPrivateFileThatLoadsAgain) {
    TemporaryFolder folder;
    const auto directory = folder / "data" / "Tavrin";
    const auto created = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    {
        SnippetStore store(directory, [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000100)); });
        EXPECT_TRUE(store.snippets.get().empty());
        EXPECT_EQ(store.statusMessage.get(), std::nullopt);
        // A permissive umask must not reach the file, not even the
        // temporary one it is written through.
        const mode_t previous = ::umask(0);
        // Neither the order of insertion nor plain byte order, which puts "b10" before "b9", gives
        // the order expected below.
        for (const char* title : {"b10", "b9", "a"}) {
            store.snippets.mutate([&](auto& list) {
                list.push_back(*store.validatedSnippet(Uuid::random(), created, title, "", "body of " + std::string(title)));
            });
        }
        // The umask belongs to the whole process, so it is 0 only around this block. With no mask
        // to help, the 0600 below has to come from the store itself.
        store.save();
        ::umask(previous);
        EXPECT_EQ(store.statusMessage.get(), std::nullopt);
        EXPECT_EQ(modeOf(store.fileURL()), 0600u);
        EXPECT_EQ(store.fileURL(), directory / "snippets-v1.json");
    }
    const auto json = nlohmann::json::parse(readText(directory / "snippets-v1.json"));
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["title"], "a");
    EXPECT_EQ(json[1]["title"], "b9");  // natural order
    // Times are stored as seconds from a point 978307200 s after the Unix epoch, so 1700000000 is
    // written as 721692800. The injected clock supplies updatedAt, 100 s later.
    EXPECT_DOUBLE_EQ(json[0]["createdAt"].get<double>(), 1700000000.0 - 978307200.0);
    EXPECT_DOUBLE_EQ(json[0]["updatedAt"].get<double>(), 1700000100.0 - 978307200.0);

    SnippetStore again(directory);
    ASSERT_EQ(again.snippets.get().size(), 3u);
    EXPECT_EQ(again.snippets.get()[2].title, "b10");
    EXPECT_EQ(again.snippets.get()[0].createdAt, created);
    EXPECT_EQ(again.snippets.get()[0].body, "body of a");
}

TEST(SnippetStore, AnUndecodableFileIsKeptAsANumberedCopyAndANewFileStarts) {
    // Four ways to be undecodable: broken syntax, an object in place of the array, an entry
    // without its required members, and a byte that is not UTF-8.
    for (const std::string& broken : {std::string("{not json"), std::string(R"({"id": 1})"),
                                     std::string(R"([{"title": "only a title"}])"), std::string("[\"\xff\"]")}) {
        TemporaryFolder folder;
        const auto file = folder / "snippets-v1.json";
        writeText(file, broken);
        writeText(folder / "snippets-v1.json.broken", "an older copy");
        SnippetStore store(folder.path());
        EXPECT_TRUE(store.snippets.get().empty());
        // The damaged file was moved aside, so its path is free and saving is allowed again,
        // unlike with a file that cannot be read at all.
        EXPECT_FALSE(store.refusedToReplaceUnreadableFile());
        EXPECT_EQ(store.statusMessage.get(), "文本片段读取失败，已把原文件备份为 .broken，没有覆盖。");
        // The copy of an earlier damage stays; this one is numbered.
        EXPECT_EQ(readText(folder / "snippets-v1.json.broken"), "an older copy");
        EXPECT_EQ(readText(folder / "snippets-v1.json.broken.2"), broken);
        EXPECT_FALSE(std::filesystem::exists(file));

        store.snippets.mutate([&](auto& list) { list.push_back(*store.validatedSnippet(Uuid::random(), {}, "t", "", "b")); });
        store.save();
        // A successful save clears the message left by loading.
        EXPECT_EQ(store.statusMessage.get(), std::nullopt);
        EXPECT_EQ(SnippetStore(folder.path()).snippets.get().size(), 1u);
    }
}

TEST(SnippetStore, AnUnreadableFileIsKeptWithoutACopy) {
    // A folder where the file should be cannot be read, even by root.
    TemporaryFolder folder;
    const auto file = folder / "snippets-v1.json";
    // Creating the parent folders turns the snippet path itself into a folder.
    writeText(file / "inside", "kept");
    SnippetStore store(folder.path());
    EXPECT_TRUE(store.refusedToReplaceUnreadableFile());
    EXPECT_EQ(store.statusMessage.get(), "文本片段读取失败，原文件已保留，没有覆盖。");
    EXPECT_FALSE(std::filesystem::exists(folder / "snippets-v1.json.broken"));
    // Saving must refuse as well: the store never saw the old content, and its empty list would
    // replace it. The message differs from the one given on loading.
    store.save();
    EXPECT_EQ(store.statusMessage.get(), "文本片段读取失败，已保留原文件，没有覆盖。");
    EXPECT_EQ(readText(file / "inside"), "kept");
}

TEST(SnippetStore, LoadingDropsInvalidAndClashingEntriesAndKeepsFiveHundred) {
    TemporaryFolder folder;
    nlohmann::json list = nlohmann::json::array();
    // Title and body are trimmed and the blank alias is dropped. Standing first matters too, since
    // the later entry with the same key is the one that goes.
    list.push_back(entry("  kept  ", {"签名", "  "}, "  body  "));
    list.push_back(entry("clash", {"签 名"}));  // the key of an earlier alias
    list.push_back(entry("", {}));
    list.push_back(entry("long body", {}, std::string(10001, 'x')));
    list.push_back(entry("long alias", {std::string(81, 'a')}));
    auto extra = entry("extra members", {});
    // An unknown member does not cost the entry its place.
    extra["colour"] = "blue";
    list.push_back(extra);
    writeText(folder / "snippets-v1.json", list.dump());
    SnippetStore store(folder.path());
    ASSERT_EQ(store.snippets.get().size(), 2u);
    // The loaded list is sorted by title, so the last entry written comes first.
    EXPECT_EQ(store.snippets.get()[0].title, "extra members");
    const auto& kept = store.snippets.get()[1];
    EXPECT_EQ(kept.title, "kept");
    EXPECT_EQ(kept.body, "body");
    EXPECT_EQ(kept.aliases, (std::set<std::string>{"kept", "签名"}));
    // Dropped entries do not make the file unreadable, so later saves may still replace it.
    EXPECT_FALSE(store.refusedToReplaceUnreadableFile());

    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 501; ++i) many.push_back(entry("s" + std::to_string(i), {}));
    writeText(folder / "snippets-v1.json", many.dump());
    SnippetStore full(folder.path());
    ASSERT_EQ(full.snippets.get().size(), 500u);
    EXPECT_EQ(full.snippets.get().front().title, "s0");
    EXPECT_EQ(full.snippets.get().back().title, "s499");  // s500 sorts last and is cut
}

}  // namespace
}  // namespace tavrin
