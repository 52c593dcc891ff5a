/*
 * Checks the store that keeps a user's own application purposes in one JSON file. Saved texts are
 * cleaned and checked, go into the records and are written out in id order; matching then reads
 * the records. Opening a second store on the same path plays the next start of the program and
 * shows what really reached the disk. The later tests cover ids that are paths, damaged files and
 * a disk that refuses writes.
 */
#include "sources/apps/UserApplicationPurposeStore.h"

#include "core/files/Files.h"
#include "support/files/RefusingFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// std::hash promises equal results only within one run of the program, so expected keys are
// computed through this function and never written out.
std::string fakeKey(std::string_view id) { return "sha256:" + std::to_string(std::hash<std::string_view>{}(id)); }

class UserApplicationPurposeStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrin-purposes-XXXXXX";
        root_ = ::mkdtemp(pattern);
        // The folders above the file are not created here, so the first save has to make them.
        file_ = root_ / "share/Tavrin/user-application-purposes.json";
    }
    void TearDown() override { fs::remove_all(root_); }

    // A missing file reads as an empty string.
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void writeFile(std::string_view text) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << text;
    }
    UserApplicationPurposeStore open() { return UserApplicationPurposeStore(file_, fakeKey); }

    fs::path root_, file_;
};

TEST_F(UserApplicationPurposeStoreTest, SavesPrivatelyInIdOrderAndMatchesPhrases) {
    UserApplicationPurposeStore store = open();
    EXPECT_TRUE(store.records.get().empty());
    // A file that is not there yet is a normal start, not a damaged one, so no copy is made.
    EXPECT_FALSE(fs::exists(file_.string() + ".broken"));

    ASSERT_TRUE(store.save({"app:org.b", " 写剧本 ", {"写剧本", "写 剧本", "x", "编剧", "改稿", "排版", "第五个"}}).has_value());
    ASSERT_TRUE(store.save({"app:org.a", "记账", {"记账"}}).has_value());
    // Saving under an id already stored replaces its record, so the four phrases kept from the
    // first save give way to this one.
    ASSERT_TRUE(store.save({"app:org.b", "写剧本", {"写剧本"}}).has_value());
    // Compared byte for byte: org.a comes first although it was saved later, and the keys keep a
    // fixed order that is not alphabetical.
    EXPECT_EQ(read(file_), R"([{"id":"app:org.a","purposeTitle":"记账","phrases":["记账"]},)"
                           R"({"id":"app:org.b","purposeTitle":"写剧本","phrases":["写剧本"]}])");
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto matches = store.matchingPurposes("帮我找一个写剧本的软件");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches.at("app:org.b"), (MatchScore{440, "功能相关：写剧本", SearchMatchConfidence::suggestion}));
    // A query about files yields no capability phrase, so nothing matches even though the stored
    // phrase is in it.
    EXPECT_TRUE(store.matchingPurposes("写剧本的文件").empty());

    UserApplicationPurposeStore reopened = open();
    EXPECT_EQ(reopened.records.get(), store.records.get());
}

TEST_F(UserApplicationPurposeStoreTest, RefusesIdsAndTextsThatCannotBeStored) {
    UserApplicationPurposeStore store = open();
    // 4 bytes of prefix and 1021 more make 1025, one over the limit; the 1020 further down make
    // exactly 1024 and pass.
    const std::string longId = "app:" + std::string(1021, 'x');
    // The length 7 keeps the bytes from the NUL on. Without it the string would end at app:a,
    // which is a valid id.
    for (const std::string& id : {std::string("com.example"), longId, std::string("app:a\nb"), std::string("app:a\0b", 7)}) {
        const auto saved = store.save({id, "记账", {"记账"}});
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(describe(saved.error()), "只能给已安装的应用保存用途。");
    }
    EXPECT_TRUE(store.save({"app:" + std::string(1020, 'x'), "记账", {"记账"}}).has_value());
    EXPECT_EQ(store.save({"app:a", "文件助手", {"记账"}}).error().kind, ApplicationPurposeError::Kind::invalidResponse);
    EXPECT_EQ(store.save({"app:a", "记账", {"a", "b/c"}}).error().kind, ApplicationPurposeError::Kind::invalidResponse);
}

TEST_F(UserApplicationPurposeStoreTest, PathIdsAreStoredUnderTheirKeyAndMigratedOnLoad) {
    const std::string pathId = "app:/opt/Tools/editor.desktop";
    // Holds the plain path as id, as well as an unknown key, which loading tolerates.
    writeFile(R"([{"id":")" + pathId + R"(","purposeTitle":"写剧本","phrases":["写剧本"],"extra":true}])");
    UserApplicationPurposeStore store = open();
    ASSERT_EQ(store.records.get().size(), 1u);
    EXPECT_EQ(store.records.get()[0].id, fakeKey(pathId));
    // Nothing was saved since opening, so loading itself must have rewritten the file to take the
    // path off the disk.
    EXPECT_EQ(read(file_).find("/opt/Tools"), std::string::npos);
    // An id that is already a key must not be turned into a key again at the next load.
    EXPECT_EQ(open().records.get(), store.records.get());

    // Callers go on using the path id; the store maps it to the key before looking for the record.
    ASSERT_TRUE(store.remove(pathId).has_value());
    EXPECT_TRUE(store.records.get().empty());
    EXPECT_EQ(read(file_), "[]");
}

// A damaged file is kept under the next free number (an earlier copy
// stays) and removed; the store then starts a new file. A file that cannot
// even be copied (here a folder) is never written over.
TEST_F(UserApplicationPurposeStoreTest, DamagedFilesAreKeptAsNumberedCopiesAndANewFileStarts) {
    // An object in place of the list, text that is no JSON, a record without phrases and a phrase
    // that is a number. One bad record condemns the whole file.
    const char* broken[] = {R"({"id":"app:a"})", "not json", R"([{"id":"app:a","purposeTitle":"记账"}])",
                            R"([{"id":"app:a","purposeTitle":"记账","phrases":[1]}])"};
    for (const char* text : broken) {
        writeFile(text);
        std::ofstream(file_.string() + ".broken") << "older copy";
        // Clears the copy of the round before, so 2 is the next free number each time.
        fs::remove(file_.string() + ".broken.2");
        UserApplicationPurposeStore store = open();
        // False means nothing is left to protect: the copy exists and the original is gone, so
        // saving may go on. With the folder below it is true, and both save and remove refuse.
        EXPECT_FALSE(store.preserveUnreadableFile()) << text;
        EXPECT_TRUE(store.records.get().empty());
        EXPECT_EQ(read(file_.string() + ".broken"), "older copy");
        EXPECT_EQ(read(file_.string() + ".broken.2"), text);
        EXPECT_FALSE(fs::exists(file_)) << text;
        ASSERT_TRUE(store.save({"app:a", "记账", {"记账"}}).has_value()) << text;
        EXPECT_EQ(open().records.get().size(), 1u) << text;
    }
    fs::remove(file_);
    fs::create_directory(file_);
    UserApplicationPurposeStore store = open();
    EXPECT_TRUE(store.preserveUnreadableFile());
    for (const auto& result : {store.save({"app:a", "记账", {"记账"}}), store.remove("app:a")}) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(describe(result.error()), "本机用途读取失败，已保留原文件，没有覆盖。");
    }
    EXPECT_TRUE(fs::is_directory(file_));
}

// A write the disk refuses keeps the change and leaves its write pending,
// which lands once the folder takes writes again.
TEST_F(UserApplicationPurposeStoreTest, ARefusedWriteKeepsTheChangeForLater) {
    UserApplicationPurposeStore store = open();
    ASSERT_TRUE(store.save({"app:a", "记账", {"记账"}}).has_value());
    testing::RefusingFolder disk(file_.parent_path());
    disk.refuse();
    // Succeeds although the disk refuses, because the change is already in the records; a new
    // store still finds only the first one.
    ASSERT_TRUE(store.save({"app:b", "写剧本", {"写剧本"}}).has_value());
    EXPECT_EQ(store.records.get().size(), 2u);
    disk.allow();
    EXPECT_EQ(open().records.get().size(), 1u);
    // The result counts the writes still pending, so 0 means the held one has landed.
    EXPECT_EQ(platform::retryPendingWrites(), 0u);
    EXPECT_EQ(open().records.get().size(), 2u);
}

}  // namespace
}  // namespace tavrin
