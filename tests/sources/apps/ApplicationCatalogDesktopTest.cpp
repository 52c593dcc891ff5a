// From desktop entries on disk to a started program: a temporary XDG tree is
// scanned, searched, watched for new entries, and the found application is
// launched through its Exec line with a recorder script in place of the real
// program.
#include "platform/linux/inotify/InotifyWatcher.h"
#include "platform/linux/xdg/ApplicationFolderWatch.h"
#include "platform/linux/xdg/DesktopEntryLauncher.h"
#include "platform/linux/xdg/DesktopEntryLocator.h"
#include "sources/apps/ApplicationCatalog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ApplicationCatalogDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrin-apps-XXXXXX";
        root_ = ::mkdtemp(pattern);
        applications_ = root_ / "share/applications";
        fs::create_directories(applications_);
        fifo_ = root_ / "argv.fifo";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        recorder_ = root_ / "bin/wechat recorder";
        fs::create_directories(recorder_.parent_path());
        // The recorder is the launched program itself: it writes the display it
        // inherited, then each argument it received, NUL-terminated.
        std::ofstream(recorder_) << "#!/bin/sh\n{ printf 'DISPLAY=%s\\0' \"$DISPLAY\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                                 << fifo_.string() << "'\n";
        fs::permissions(recorder_, fs::perms::owner_all);
        writeEntry("com.tencent.WeChat.desktop", "WeChat", "微信",
                   "\"" + recorder_.string() + "\" --from-launcher --name %c %k %i 100%% %F", "Icon=wechat\n");
        writeEntry("firefox.desktop", "Firefox", "火狐浏览器", "firefox %u");
    }
    void TearDown() override { fs::remove_all(root_); }

    void writeEntry(const std::string& id, const std::string& name, const std::string& chinese, const std::string& exec,
                    const std::string& extra = {}) {
        std::ofstream(applications_ / id) << "[Desktop Entry]\nType=Application\nName=" << name << "\nName[zh_CN]=" << chinese
                                          << "\nExec=" << exec << "\n" << extra;
    }

    ApplicationCatalog makeCatalog() {
        auto locator = std::make_shared<platform::DesktopEntryLocator>(platform::DesktopEntryLocator::Options{
            .applicationFolders = {applications_}, .locale = platform::LocaleNames("zh_CN.UTF-8"), .currentDesktops = {}});
        return ApplicationCatalog({.locator = locator, .persistenceKey = [](std::string_view id) { return std::string(id); }});
    }

    std::vector<std::string> readRecord() {
        const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        std::string bytes;
        bool writerSeen = false;
        for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 20000) > 0;) {
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                writerSeen = true;
                bytes.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 && writerSeen) {
                break;
            }
        }
        ::close(fd);
        std::vector<std::string> parts;
        for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
            parts.push_back(bytes.substr(start, end - start));
        }
        return parts;
    }

    fs::path root_, applications_, fifo_, recorder_;
};

TEST_F(ApplicationCatalogDesktopTest, FindsByChineseNameAndLaunchesWithAnArgumentVector) {
    ApplicationCatalog catalog = makeCatalog();
    for (const char* query : {"微信", "wx", "weixin", "WeChat", "聊天"}) {
        const auto rows = catalog.search(query, {}, {}, 30);
        ASSERT_FALSE(rows.empty()) << query;
        EXPECT_EQ(rows.front().id, "app:com.tencent.WeChat.desktop") << query;
        EXPECT_EQ(rows.front().title, "微信");
    }

    // Launched in the graphical session the peers provide; the file reaches
    // the program as one argument, untouched by any shell (%F passes files
    // and leaves the web address out).
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "run under scripts/with-peers.sh";
    const auto rows = catalog.search("weixin", {}, {}, 30);
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(rows.front().url.has_value());
    const std::string entryPath = rows.front().url->path();
    const std::string target = (root_ / "照片 \"引号\" it's $(touch pwned) `id`; rm -rf x.png").string();
    std::ofstream(target) << "picture";
    platform::DesktopEntryLauncher launcher(platform::LocaleNames("zh_CN.UTF-8"));
    ASSERT_TRUE(launcher.launch(entryPath, {target, "https://example.com/?a=1&b=2"}).has_value());
    EXPECT_EQ(readRecord(), (std::vector<std::string>{std::string("DISPLAY=") + display, "--from-launcher", "--name", "微信",
                                                      entryPath, "--icon", "wechat", "100%", target}));
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// Two document viewers share one built-in profile through the desktop-id
// table, yet each keeps its own identity for pins, usage and aliases.
TEST_F(ApplicationCatalogDesktopTest, ApplicationsSharingAProfileKeepTheirOwnIdentity) {
    writeEntry("org.gnome.Evince.desktop", "Document Viewer", "文档查看器", "evince %U");
    writeEntry("org.kde.okular.desktop", "Okular", "Okular", "okular %U");
    ApplicationCatalog catalog = makeCatalog();
    std::set<std::string> viewers;
    for (const auto& row : catalog.search("看pdf", {}, {}, 30)) viewers.insert(row.id);
    EXPECT_EQ(viewers, (std::set<std::string>{"app:org.gnome.Evince.desktop", "app:org.kde.okular.desktop"}))
        << "both found through the shared profile, each under its own id";
}

// A scan reads only the entries each batch returns: one rewritten after the
// first batch is read as it is now.
TEST_F(ApplicationCatalogDesktopTest, AScanReadsTheEntriesABatchAtATime) {
    platform::DesktopEntryLocator locator(platform::DesktopEntryLocator::Options{
        .applicationFolders = {applications_}, .locale = platform::LocaleNames("zh_CN.UTF-8"), .currentDesktops = {}});
    std::ofstream(applications_ / "broken.desktop") << "no group\n";
    const auto scan = locator.beginScan();
    const auto first = scan->next(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].bundle.bundleIdentifier, "com.tencent.WeChat.desktop");
    writeEntry("firefox.desktop", "Firefox Nightly", "火狐夜版", "firefox %u");
    const auto rest = scan->next(5);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].bundle.displayName, "Firefox Nightly");
    EXPECT_TRUE(locator.lastProblems().empty()) << "replaced when the pass ends";
    EXPECT_TRUE(scan->next(5).empty());
    ASSERT_EQ(locator.lastProblems().size(), 1u);
    EXPECT_EQ(locator.lastProblems()[0].path, (applications_ / "broken.desktop").string());
}

TEST_F(ApplicationCatalogDesktopTest, NewEntriesAppearAfterTheWatcherInvalidatesTheCache) {
    ApplicationCatalog catalog = makeCatalog();
    EXPECT_TRUE(catalog.search("钉钉", {}, {}, 30).empty());

    auto watcher = platform::InotifyWatcher::create([&](const platform::InotifyEvent& event) {
        if (platform::isApplicationFolderChange(event)) catalog.invalidateCache();
    });
    ASSERT_TRUE(watcher.has_value());
    fs::create_directories(applications_ / "vendor");
    EXPECT_EQ(platform::watchApplicationFolders(**watcher, {applications_, root_ / "missing"}), 2u);
    writeEntry("vendor/dingtalk.desktop", "DingTalk", "钉钉", "dingtalk");
    EXPECT_GT((*watcher)->dispatch(5000ms), 0u);

    const auto rows = catalog.search("钉钉", {}, {}, 30);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().id, "app:vendor-dingtalk.desktop");
}

// The file searches find the desktop entries of the applications folders
// by their file names: each such row becomes the catalog's row of the
// application (title, folder, entry, id) where the file ranked, with a reason
// of its own; an entry the catalog leaves out (hidden) goes; any other file,
// also a launcher elsewhere, stays as it came.
TEST_F(ApplicationCatalogDesktopTest, DesktopEntryFileRowsReadAsTheirApplications) {
    writeEntry("hidden-helper.desktop", "Helper", "助手", "helper", "NoDisplay=true\n");
    fs::create_directories(applications_ / "kde");
    writeEntry("kde/kcm_breezedecoration.desktop", "Window Decorations", "窗口装饰", "systemsettings kcm_breezedecoration");
    auto fileRow = [](const fs::path& path, std::int64_t score) {
        SearchResultItem row;
        row.id = "file:" + path.string();
        row.title = path.filename().string();
        row.kind = SearchResultKind::file;
        row.url = Url::fromFilePath(path.native());
        row.score = score;
        row.reason = "名称前缀匹配";
        return row;
    };
    const fs::path launcher = root_ / "Desktop/launcher.desktop";
    std::vector<SearchResultItem> rows = {
        fileRow(applications_ / "kde/kcm_breezedecoration.desktop", 700), fileRow(applications_ / "hidden-helper.desktop", 650),
        fileRow(applications_ / "README.txt", 600), fileRow(launcher, 500), fileRow(applications_ / "firefox.desktop", 400)};
    ApplicationCatalog catalog = makeCatalog();
    catalog.desktopEntryRows()->apply(rows);

    struct Shown {
        std::string id, title, reason;
        SearchResultKind kind;
        std::int64_t score;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    for (const auto& row : rows) shown.push_back({row.id, row.title, row.reason, row.kind, row.score});
    const std::string entryReason = DesktopEntryRows::reason;
    const std::vector<Shown> expected = {
        {"app:kde-kcm_breezedecoration.desktop", "窗口装饰", entryReason, SearchResultKind::application, 700},
        {"file:" + (applications_ / "README.txt").string(), "README.txt", "名称前缀匹配", SearchResultKind::file, 600},
        {"file:" + launcher.string(), "launcher.desktop", "名称前缀匹配", SearchResultKind::file, 500},
        {"app:firefox.desktop", "火狐浏览器", entryReason, SearchResultKind::application, 400},
    };
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows[0].url, Url::fromFilePath((applications_ / "kde/kcm_breezedecoration.desktop").native()));
    EXPECT_EQ(rows[0].subtitle, catalog.search("窗口装饰", {}, {}, 1).front().subtitle);
}

}  // namespace
}  // namespace tavrin
