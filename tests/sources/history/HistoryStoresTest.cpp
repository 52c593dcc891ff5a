// The two history stores: what they publish, in which order their file work
// runs, and how they behave when the file or the keyring fails. Everything
// runs on one manual executor (main thread and persistence queue alike), on
// real files and a fake secret store.

#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"

#include "HistoryTestSupport.h"
#include "core/secrets/SecretStatus.h"
#include "support/FakePreferences.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <future>

namespace tavrin {
namespace {

using history_test::kNow;
using history_test::openSealedFile;
using history_test::putKey;
using history_test::writeSealedFile;
using testing::FakeSecretStore;
using Op = FakeSecretStore::Operation;
using namespace std::chrono_literals;

// These names come from the stores' own constants, so the helpers seal, open and look up keys
// under exactly the service and accounts the stores use.
constexpr std::string_view kService = EncryptedHistoryFile::keychainService;
constexpr std::string_view kCalcAccount = CalculationHistoryStore::keychainAccount;
constexpr std::string_view kSearchAccount = LocalSearchHistoryStore::keychainAccount;
const platform::SecretStoreError kKeyringDown(
    platform::KeychainStoreError::unexpectedStatus(platform::secret_status::kInternal));
// Sixty seconds, far longer than a test should take, so an ordinary keyring read does not count as
// stuck on a slow machine. The stuck cases come from StuckKeyring instead.
constexpr std::chrono::duration<double> kPatient = 60s;

// Status texts are compared whole, both as the shown message and as the one handed to the failure
// callback, so a reworded message in a store has to be changed here as well.
const std::string kCalcLoadFailed = "计算历史无法解密或已经损坏；可使用“全部清除”安全重置。";
const std::string kCalcRecordFailed = "计算历史保存失败；本次结果仍可使用。";
// The "2 秒" is fixed text: the search stores here are built with kPatient and still show this
// sentence.
const std::string kKeychainStuck = "系统密钥读取超过 2 秒；本机搜索仍可使用，待系统操作结束后请重试。";

// Only expression and result vary. Origin is set to cloudSemantic because one test checks that the
// written JSON has no "origin", while kind does reach the file as "arithmetic".
CalculationPresentation presentation(std::string expression, std::string result) {
    return {std::move(expression), std::move(result), "=", CalculationPresentationOrigin::cloudSemantic,
            CalculationKind::arithmetic};
}

// Works for the entries of both stores, as either type has a `query`. The order is kept, so
// comparing the result checks the newest-first order too.
template <class Entries>
std::vector<std::string> queries(const Entries& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.query);
    return out;
}

// Each store gets the same executor twice, for the main thread and for its persistence queue.
// Nothing queued runs before runUntilIdle, so a test can look at the state between a call and its
// file work. Folder, preferences and secrets belong to the fixture and outlive a store, so
// building a second store plays the next start of the program.
class HistoryStoresTest : public ::testing::Test {
protected:
    std::unique_ptr<CalculationHistoryStore> calculationStore() {
        return std::make_unique<CalculationHistoryStore>(main, folder.path(), defaults, secrets, clock, &main);
    }
    // With `enabled` false the preference is left unset rather than set to false, which is how a
    // new user starts.
    std::unique_ptr<LocalSearchHistoryStore> searchStore(bool enabled = true) {
        if (enabled) defaults.setBoolean(LocalSearchHistoryStore::enabledDefaultsKey, true);
        return std::make_unique<LocalSearchHistoryStore>(main, folder.path(), defaults, secrets, clock, kPatient,
                                                         &main);
    }
    std::filesystem::path calcFile() const { return folder / std::string(CalculationHistoryStore::fileName); }
    std::filesystem::path searchFile() const { return folder / std::string(LocalSearchHistoryStore::fileName); }

    ManualExecutor main;
    testing::TemporaryFolder folder;
    testing::FakePreferences defaults;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    // The clock reads this field at each call, so a test moves time by assigning `now`, even after
    // the store has been built.
    HistoryTimePoint now = kNow;
    std::function<HistoryTimePoint()> clock = [this] { return now; };
};

// Follows records from the published list through the queue into the sealed file and back into a
// second store.
TEST_F(HistoryStoresTest, CalculationsAreRecordedAtOnceAndWrittenInOrder) {
    auto store = calculationStore();
    EXPECT_TRUE(store->isEnabled().get()) << "on unless switched off";
    // Building the store already queues the load, so it is busy before anything has run.
    EXPECT_TRUE(store->isStorageBusy().get()) << "the initial load is queued";
    main.runUntilIdle();
    EXPECT_FALSE(store->isStorageBusy().get());

    // Four calls, two entries: the query is trimmed to "1+1", "2*3" goes in front of it, the
    // second "1+1" replaces the first and moves to the front, and the blank query is dropped.
    store->recordCalculation("  1+1 ", presentation("1 + 1", "2"));
    store->recordCalculation("2*3", presentation("2 × 3", "6"));
    store->recordCalculation("1+1", presentation("1 + 1", "2"));
    store->recordCalculation(" \n ", presentation("", ""));
    EXPECT_EQ(queries(store->entries().get()), (std::vector<std::string>{"1+1", "2*3"})) << "published at once";
    // Three, not four: the blank query queued nothing, and the load has already finished. The
    // repeated "1+1" still counts as an operation of its own.
    EXPECT_EQ(store->pendingOperationCount(), 3);
    EXPECT_TRUE(store->isStorageBusy().get());
    // One step for each accepted record. Neither the initial load nor the blank query moves the
    // revision.
    EXPECT_EQ(store->stateRevision(), 3u);

    main.runUntilIdle();
    EXPECT_FALSE(store->isStorageBusy().get());
    EXPECT_EQ(store->pendingOperationCount(), 0);
    EXPECT_EQ(store->statusMessage().get(), std::nullopt);
    // Read back with the key the fake now holds, so this also shows that the first record made a
    // key and stored it.
    const auto stored = openSealedFile(calcFile(), *secrets, kCalcAccount)["entries"];
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["query"], "1+1");
    EXPECT_EQ(stored[0]["expression"], "1 + 1");
    EXPECT_EQ(stored[0]["kind"], "arithmetic");
    EXPECT_FALSE(stored[0].contains("origin"));

    // The next run shows the same list.
    auto reopened = calculationStore();
    // The first store is still alive, but its queue is empty, so this run does just the second
    // store's load.
    main.runUntilIdle();
    EXPECT_EQ(reopened->entries().get(), store->entries().get());
}

// A record made while the load is still queued must not hide what the file holds: the list first
// shows "new" alone, then "new" and "old" once the load has run.
TEST_F(HistoryStoresTest, ARecordBeforeTheInitialLoadPublishesLoadedEntriesWithTheNewOne) {
    {
        auto first = calculationStore();
        main.runUntilIdle();
        // Set after the load and before the record, so "old" is dated an hour before "new".
        now = kNow - 1h;
        first->recordCalculation("old", presentation("o", "1"));
        // The write has to run before the scope ends, because a destroyed store leaves its queued
        // work undone and the next store would find no file.
        main.runUntilIdle();
    }
    now = kNow;
    auto store = calculationStore();
    store->recordCalculation("new", presentation("n", "2"));
    EXPECT_EQ(queries(store->entries().get()), (std::vector<std::string>{"new"}));
    main.runUntilIdle();
    EXPECT_EQ(queries(store->entries().get()), (std::vector<std::string>{"new", "old"}));
}

// Switching off is also a full clear: the list empties at once, and the file and its key go when
// the queue runs. Switching on changes the preference and the message, but queues no work.
TEST_F(HistoryStoresTest, SwitchingCalculationsOffErasesAndOnOnlySaysSo) {
    auto store = calculationStore();
    main.runUntilIdle();
    store->recordCalculation("1+1", presentation("1 + 1", "2"));
    main.runUntilIdle();
    ASSERT_TRUE(std::filesystem::exists(calcFile()));

    store->setEnabled(false);
    EXPECT_TRUE(store->entries().get().empty());
    main.runUntilIdle();
    EXPECT_EQ(defaults.boolean(CalculationHistoryStore::enabledKey), false);
    EXPECT_EQ(store->statusMessage().get(), "计算历史已全部清除。");
    EXPECT_FALSE(std::filesystem::exists(calcFile()));
    EXPECT_FALSE(secrets->item(kService, kCalcAccount));

    // Compared with the value before the call, so the check does not depend on how many steps the
    // clear took.
    const auto revision = store->stateRevision();
    store->recordCalculation("2+2", presentation("2 + 2", "4"));
    EXPECT_EQ(store->stateRevision(), revision) << "nothing recorded, nothing queued";
    EXPECT_EQ(store->pendingOperationCount(), 0);

    store->setEnabled(true);
    EXPECT_EQ(store->statusMessage().get(), "计算历史已开启。");
    EXPECT_TRUE(store->entries().get().empty());
    EXPECT_EQ(store->pendingOperationCount(), 0);
}

TEST_F(HistoryStoresTest, DeletingAnEntry) {
    auto store = calculationStore();
    main.runUntilIdle();
    store->recordCalculation("a", presentation("a", "1"));
    store->recordCalculation("b", presentation("b", "2"));
    main.runUntilIdle();

    // A random id matches no entry, so nothing is queued and no message appears.
    store->deleteEntry(Uuid::random());
    EXPECT_EQ(store->pendingOperationCount(), 0) << "an unknown id does nothing";
    EXPECT_EQ(store->statusMessage().get(), std::nullopt);

    // Index 0 is "b", as the newest entry comes first, so "a" is what must remain in the list and
    // in the file.
    store->deleteEntry(store->entries().get()[0].id);
    EXPECT_EQ(queries(store->entries().get()), (std::vector<std::string>{"a"}));
    main.runUntilIdle();
    // The calculation store announces a delete. The search store does not: there a successful
    // delete leaves no message.
    EXPECT_EQ(store->statusMessage().get(), "计算历史已删除。");
    EXPECT_EQ(openSealedFile(calcFile(), *secrets, kCalcAccount)["entries"].size(), 1u);
}

// Here the keyring answers but holds no such key, so the file cannot be opened and the message
// offers a reset. The next test covers a keyring that fails to answer, where no reset is advised.
TEST_F(HistoryStoresTest, AHistoryWithoutItsKeyShowsTheLoadFailureAndKeepsLaterRecordsVisible) {
    // The key is needed to seal a valid file first; it is removed again below, before the store is
    // built.
    const auto key = putKey(*secrets, kCalcAccount);
    writeSealedFile(calcFile(), key, R"({"schemaVersion":1,"entries":[]})");
    // The sealed bytes are kept to prove later that the failed record did not overwrite the file.
    const Bytes sealed = *platform::readFile(calcFile(), 1u << 20);
    ASSERT_TRUE(secrets->remove(kService, kCalcAccount));

    auto store = calculationStore();
    std::vector<std::string> failures;
    store->setOnFailure([&failures](const std::string& message) { failures.push_back(message); });
    main.runUntilIdle();
    EXPECT_TRUE(store->entries().get().empty());
    EXPECT_EQ(store->statusMessage().get(), kCalcLoadFailed);

    // The write fails because the old file cannot be opened, yet the entry stays in the list: the
    // user keeps the result for this run even though it is not stored.
    store->recordCalculation("1+1", presentation("1 + 1", "2"));
    main.runUntilIdle();
    EXPECT_EQ(queries(store->entries().get()), (std::vector<std::string>{"1+1"}));
    EXPECT_EQ(store->statusMessage().get(), kCalcRecordFailed);
    EXPECT_EQ(*platform::readFile(calcFile(), 1u << 20), sealed) << "the file is kept";
    EXPECT_FALSE(secrets->item(kService, kCalcAccount)) << "no key made for a file that needs another";
    EXPECT_EQ(failures, (std::vector<std::string>{kCalcLoadFailed, kCalcRecordFailed})) << "for the shell to tell";

    // "全部清除" resets safely; recording works again.
    store->clearAll();
    // Clearing removes the unreadable file, so the next record can start a new one under a new
    // key.
    main.runUntilIdle();
    EXPECT_EQ(store->statusMessage().get(), "计算历史已全部清除。");
    store->recordCalculation("2+2", presentation("2 + 2", "4"));
    main.runUntilIdle();
    // A successful record has no message and removes the one left by the clear.
    EXPECT_EQ(store->statusMessage().get(), std::nullopt);
    EXPECT_EQ(openSealedFile(calcFile(), *secrets, kCalcAccount)["entries"].size(), 1u);
}

// A sealed history whose key the keyring does not give: the user hears that
// the key is not available and why, and is not told to clear a file that
// may well be intact; the file stays as it is.
TEST_F(HistoryStoresTest, AKeyTheKeyringDoesNotGiveIsSaidSoWithoutAdvisingAReset) {
    struct Case {
        std::int32_t status;
        const char* reason;
    };
    // The status alone decides the reason in the message. A locked keyring, a cancelled prompt and
    // a missing service are told apart, while kInternal gives the general "读取失败".
    const Case cases[] = {
        {platform::secret_status::kNotAvailable, "没有可用的系统密钥环服务"},
        {platform::secret_status::kInteractionNotAllowed, "系统密钥环已锁定，解锁没有完成"},
        {platform::secret_status::kUserCanceled, "解锁系统密钥环的请求已被取消"},
        {platform::secret_status::kInternal, "系统密钥环读取失败"},
    };
    // Both keys really are in the fake, so the failure comes from the refused read alone and not
    // from a missing item.
    const auto calcKey = putKey(*secrets, kCalcAccount);
    writeSealedFile(calcFile(), calcKey, R"({"schemaVersion":1,"entries":[]})");
    const auto searchKey = putKey(*secrets, kSearchAccount);
    writeSealedFile(searchFile(), searchKey, R"({"schemaVersion":1,"entries":[]})");
    const Bytes sealed = *platform::readFile(calcFile(), 1u << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const platform::SecretStoreError failure(platform::KeychainStoreError::unexpectedStatus(c.status));
        // The failure has to last, since two stores load in the same run; failNext would be used
        // up by the first read.
        secrets->failAlways(Op::read, failure);
        auto calculations = calculationStore();
        auto searches = searchStore();
        main.runUntilIdle();
        // Both stores end with the same sentence, which promises that the file is unchanged; the
        // byte comparison below checks that for the calculation file.
        const std::string tail = "；历史文件保持不变，解锁或启动系统密钥环后重新启动 Lomantis 即可读取。";
        EXPECT_EQ(calculations->statusMessage().get(), "计算历史的密钥不可用：" + std::string(c.reason) + tail);
        EXPECT_EQ(searches->statusMessage().get(), "本机搜索历史的密钥不可用：" + std::string(c.reason) + tail);
        EXPECT_EQ(*platform::readFile(calcFile(), 1u << 20), sealed);
        secrets->clearFailures();
    }
}

// What `look` answers when run by another user than root (nobody), for
// whom permissions apply: in a child process of its own.
std::string asUnprivilegedUser(const std::function<std::string()>& look) {
    // A child is used because giving up all three user ids cannot be undone, and the rest of the
    // tests still need the original user. ends[0] is the reading end, ends[1] the writing end.
    int ends[2];
    if (::pipe(ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // Sent back as it is when the ids cannot be changed, so a run without that right, which
        // root has, fails with a readable reason.
        std::string answer = "could not become nobody";
        // The group goes first: once the user is nobody, the process may no longer change its
        // group.
        if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) answer = look();
        // The answer travels through the pipe, as nothing the child changes in memory reaches the
        // parent. _exit then ends the child without running exit handlers or the rest of the test
        // program.
        const ssize_t written = ::write(ends[1], answer.data(), answer.size());
        ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    // The parent has closed its own writing end by now. With that end open, read would never
    // report the end of the data and the loop below would hang.
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    // Waiting comes after reading: a child with more to say than the pipe can hold would block in
    // write and never exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

// A history folder that cannot be reached is not a damaged history: the
// user hears which file could not be read and why, is never told to clear
// it, and a missing folder is simply an empty history.
TEST_F(HistoryStoresTest, AHistoryFolderThatCannotBeReachedIsNeverCalledDamaged) {
    const auto key = putKey(*secrets, kCalcAccount);
    const auto searchKey = putKey(*secrets, kSearchAccount);
    // The outer folder must let other users pass. Otherwise nobody could not reach any of the
    // three cases, and "missing" would look like a permission error.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    const auto loop = folder / "loop";
    // A link that points to itself cannot be resolved by any user, so this case fails for a reason
    // other than permissions.
    std::filesystem::create_directory_symlink(loop, loop);
    const auto unpermitted = folder / "private";
    std::filesystem::create_directory(unpermitted);
    // Both files are valid and sealed under the stored keys, so the folder's permissions are the
    // one thing that keeps them from being read.
    for (const auto& file : {CalculationHistoryStore::fileName, LocalSearchHistoryStore::fileName}) {
        writeSealedFile(unpermitted / std::string(file), file == CalculationHistoryStore::fileName ? key : searchKey,
                        R"({"schemaVersion":1,"entries":[]})");
    }
    // Set after the files are written. 0700 leaves entry to the owner, so the child running as
    // nobody is refused.
    std::filesystem::permissions(unpermitted, std::filesystem::perms(0700));
    struct Case {
        std::filesystem::path folder;
        const char* reason;  // nothing said where empty
    };
    const Case cases[] = {
        {loop, "读写文件失败。"},
        {unpermitted, "没有访问这个文件的权限。"},
        {folder / "missing", ""},
    };
    // Set by hand, because the stores below are built directly with each case's folder and not
    // through searchStore().
    defaults.setBoolean(LocalSearchHistoryStore::enabledDefaultsKey, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The stores are built and run inside the child, on its copy of the fixture. Only the two
        // messages come back, joined by a line break, with an empty string for a store that says
        // nothing.
        const std::string said = asUnprivilegedUser([&] {
            CalculationHistoryStore calculations(main, c.folder, defaults, secrets, clock, &main);
            LocalSearchHistoryStore searches(main, c.folder, defaults, secrets, clock, kPatient, &main);
            main.runUntilIdle();
            return calculations.statusMessage().get().value_or("") + "\n" + searches.statusMessage().get().value_or("");
        });
        const std::string tail = "）；历史文件保持不变。请检查该文件夹的权限，可以访问后重新启动 Lomantis 即可读取。";
        // Each message names the full path and puts the reason in brackets. For the missing folder
        // both halves are empty, so just the line break remains.
        const std::string expected =
            *c.reason ? "无法读取计算历史文件 " + (c.folder / std::string(CalculationHistoryStore::fileName)).string() +
                            "（" + c.reason + tail + "\n" + "无法读取本机搜索历史文件 " +
                            (c.folder / std::string(LocalSearchHistoryStore::fileName)).string() + "（" + c.reason + tail
                      : "\n";
        EXPECT_EQ(said, expected);
    }
}

// The status belongs to the latest change: an older operation that ends late must not overwrite
// it, though its failure is still passed to the callback.
TEST_F(HistoryStoresTest, OnlyTheNewestChangePublishesItsOutcome) {
    auto store = calculationStore();
    main.runUntilIdle();
    store->recordCalculation("a", presentation("a", "1"));
    main.runUntilIdle();

    // A failing record followed by a clear: the record's failure is stale.
    std::vector<std::string> failures;
    store->setOnFailure([&failures](const std::string& message) { failures.push_back(message); });
    // Fails a single read, which the record of "b" uses up, so the clear queued behind it meets a
    // working keyring.
    secrets->failNext(Op::read, kKeyringDown);
    store->recordCalculation("b", presentation("b", "2"));
    store->clearAll();
    main.runUntilIdle();
    EXPECT_EQ(store->statusMessage().get(), "计算历史已全部清除。");
    EXPECT_EQ(failures, std::vector<std::string>{kCalcRecordFailed}) << "a stale failure still reaches the shell";
    EXPECT_TRUE(store->entries().get().empty());

    // A clear whose key deletion fails reports it, and the erased entries
    // never come back with the next record.
    store->recordCalculation("c", presentation("c", "3"));
    store->recordCalculation("d", presentation("d", "4"));
    main.runUntilIdle();
    // Lets the clear fail at its last trace, the key. The list must stay empty all the same, and
    // the message asks for another try.
    secrets->failNext(Op::remove, kKeyringDown);
    store->clearAll();
    main.runUntilIdle();
    EXPECT_EQ(store->statusMessage().get(), "计算历史清除不完整，请重试。");
    EXPECT_TRUE(store->entries().get().empty());
    store->recordCalculation("e", presentation("e", "5"));
    main.runUntilIdle();
    EXPECT_EQ(queries(store->entries().get()), (std::vector<std::string>{"e"}));
    // One entry, "e": neither "c" nor "d" was written back from the store's memory or an old file.
    EXPECT_EQ(openSealedFile(calcFile(), *secrets, kCalcAccount)["entries"].size(), 1u);
}

// The write is still queued when the store is destroyed. The executor lives on and runs its queue,
// and that work must end without creating the file.
TEST_F(HistoryStoresTest, AStoreThatIsGoneLeavesItsQueuedWorkUndone) {
    auto store = calculationStore();
    main.runUntilIdle();
    store->recordCalculation("a", presentation("a", "1"));
    store.reset();
    main.runUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(calcFile()));
}

TEST(LocalSearchHistoryStoreRule, RecordsOnlyLocalQueriesWithoutACalculation) {
    struct Case {
        SearchMode mode;
        const char* query;
        bool showsCalculation;
        bool expected;
    };
    // Each later row changes one argument of the first: a shown calculation, a query of blanks, or
    // another mode. The ideographic space U+3000 counts as blank.
    const Case cases[] = {
        {SearchMode::local, "报告", false, true},   {SearchMode::local, "报告", true, false},
        {SearchMode::local, " \u3000\n", false, false}, {SearchMode::content, "报告", false, false},
        {SearchMode::web, "报告", false, false},    {SearchMode::ai, "报告", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalSearchHistoryStore::shouldRecord(c.mode, c.query, c.showsCalculation), c.expected)
            << toString(c.mode) << " '" << c.query << "' " << c.showsCalculation;
    }
}

// Unlike the calculation store, this one starts switched off, and switching it off stops recording
// but keeps the list and the file.
TEST_F(HistoryStoresTest, SearchHistoryIsOffUntilSwitchedOnAndSwitchingOffKeepsIt) {
    auto store = searchStore(/*enabled=*/false);
    main.runUntilIdle();
    EXPECT_FALSE(store->isEnabled().get());
    store->recordQuery("报告");
    EXPECT_TRUE(store->entries().get().empty());
    EXPECT_EQ(store->pendingOperationCount(), 0);

    store->setEnabled(true);
    EXPECT_EQ(store->statusMessage().get(), "本机名称搜索历史已开启。");
    EXPECT_EQ(defaults.boolean(LocalSearchHistoryStore::enabledDefaultsKey), true);
    store->recordQuery("  报告 ");
    store->recordQuery("预算");
    main.runUntilIdle();
    EXPECT_EQ(queries(store->entries().get()), (std::vector<std::string>{"预算", "报告"}));

    store->setEnabled(false);
    EXPECT_EQ(store->statusMessage().get(), "已停止记录新的本机搜索；现有历史仍可查看或清除。");
    store->recordQuery("ignored");
    main.runUntilIdle();
    EXPECT_EQ(store->entries().get().size(), 2u) << "nothing erased, nothing new";

    // A successful delete has no message of its own: it removes the last one.
    store->deleteEntry(store->entries().get()[0].id);
    // Deleting still works with recording switched off; only recordQuery looks at the switch here.
    main.runUntilIdle();
    EXPECT_EQ(store->statusMessage().get(), std::nullopt);
    EXPECT_EQ(openSealedFile(searchFile(), *secrets, kSearchAccount)["entries"].size(), 1u);

    store->clearAll();
    main.runUntilIdle();
    EXPECT_EQ(store->statusMessage().get(), "本机搜索历史已全部清除。");
    EXPECT_FALSE(std::filesystem::exists(searchFile()));
    EXPECT_FALSE(secrets->item(kService, kSearchAccount));
}

// Keeps the store's bounded keyring busy with a read the fake holds back, as
// a keyring call that was given up and is still running would.
class StuckKeyring {
public:
    // The order matters: the fake is told to hold reads before the read starts, and the
    // constructor returns only when that read is held. From then on the store finds its keyring
    // busy. Call release() before this object goes, as the future from std::async waits for the
    // read in its destructor.
    StuckKeyring(FakeSecretStore& fake, std::shared_ptr<BoundedSecretStore> keychain)
        : fake_(fake), keychain_(std::move(keychain)) {
        fake_.hold(Op::read);
        // The lambda owns a share of the bounded store, so the store cannot vanish under the
        // running read. The item asked for is none of the histories' keys and the result is
        // dropped.
        pending_ = std::async(std::launch::async, [k = keychain_] { (void)k->read("elsewhere", "any"); });
        fake_.waitUntilHeld(Op::read);
    }
    // Lets the call return; returns once every idle waiter has been told.
    void release() {
        // The waiter is registered before the read is released, so the idle signal cannot pass
        // unseen. The callback refers to this local promise, which stays alive because the
        // function waits for it. Afterwards the test must still run the executor for the store to
        // go on.
        std::promise<void> told;
        keychain_->whenIdle([&told] { told.set_value(); });
        fake_.release(Op::read);
        told.get_future().wait();
        pending_.get();
    }

private:
    // A plain reference: the fake has to outlive this object, which holds here because the fixture
    // owns it.
    FakeSecretStore& fake_;
    std::shared_ptr<BoundedSecretStore> keychain_;
    std::future<void> pending_;
};

TEST_F(HistoryStoresTest, AStuckKeyringAtTheInitialLoadHoldsBackLaterOperationsUntilItReturns) {
    {
        auto earlier = searchStore();
        main.runUntilIdle();
        now = kNow - 1h;
        earlier->recordQuery("stored");
        main.runUntilIdle();
    }
    now = kNow;
    auto store = searchStore();
    // Placed between building the store and running the executor: the load is queued but has not
    // yet asked for its key, so it is the load that meets the busy keyring.
    StuckKeyring stuck(*secrets, store->keychain());
    main.runUntilIdle();
    EXPECT_TRUE(store->entries().get().empty());
    EXPECT_EQ(store->statusMessage().get(), kKeychainStuck);
    EXPECT_TRUE(store->isStorageBusy().get()) << "busy until the keyring call returns";

    store->recordQuery("new");
    main.runUntilIdle();
    // The unfinished load and the record behind it. Writing the record first could replace a file
    // whose entries are not known yet.
    EXPECT_EQ(store->pendingOperationCount(), 2) << "the record waits";

    stuck.release();
    main.runUntilIdle();
    // "stored" appears only now, from the load that was held back, and the waiting record is kept
    // in front of it.
    EXPECT_EQ(queries(store->entries().get()), (std::vector<std::string>{"new", "stored"}));
    EXPECT_EQ(store->statusMessage().get(), std::nullopt);
    EXPECT_FALSE(store->isStorageBusy().get());
}

// Here the list is already loaded when the keyring gets stuck, so the new entry shows at once and
// only its write is missing.
TEST_F(HistoryStoresTest, AStuckKeyringDuringARecordKeepsTheEntryAndDelaysTheNextOperation) {
    auto store = searchStore();
    main.runUntilIdle();
    store->recordQuery("first");
    main.runUntilIdle();

    StuckKeyring stuck(*secrets, store->keychain());
    store->recordQuery("second");
    main.runUntilIdle();
    EXPECT_EQ(queries(store->entries().get()), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(store->statusMessage().get(), kKeychainStuck);
    store->deleteEntry(store->entries().get()[1].id);
    main.runUntilIdle();
    // The record has reported its failure but still counts as pending until the keyring call
    // returns, and the delete of "first" waits behind it.
    EXPECT_EQ(store->pendingOperationCount(), 2);

    stuck.release();
    main.runUntilIdle();
    EXPECT_EQ(store->pendingOperationCount(), 0);
    // The delete writes the whole remaining list, not just its own change, so it also brings
    // "second" to disk: two entries in memory, one deleted, one stored.
    const auto stored = openSealedFile(searchFile(), *secrets, kSearchAccount)["entries"];
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["query"], "second") << "the kept entry was written by the later delete";
}

}  // namespace
}  // namespace tavrin
