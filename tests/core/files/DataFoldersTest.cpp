/*
 * Checks which folders the environment leads to, and that the ensure methods create them private
 * or refuse. The tests of the first kind change process-wide variables through ScopedEnvironment,
 * which puts them back. The others pass the base paths to DataFolders directly and work below a
 * TemporaryFolder, so they do not touch the user's own folders.
 */
#include "core/files/DataFolders.h"

#include "core/files/XdgEnvironment.h"

#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    // A null value unsets the variable. The old value is copied before the change, because the
    // pointer from getenv may not survive it.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        // Restores backwards, so a name set more than once ends with its first saved value. If
        // HOME was "a" and is set to "b" and then "c", the saved values are "a" and "b"; undoing
        // gives "b", then "a".
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    // In the order of the calls to set. An empty optional means the variable did not exist, which
    // differs from an empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DataFolders, FollowsXdgAndIgnoresRelativeValues) {
    ScopedEnvironment env;
    env.set("HOME", "/home/u");
    // A relative value counts as not set, so the data folders fall back to .local/share below
    // HOME, while the absolute XDG_CONFIG_HOME is used.
    env.set("XDG_DATA_HOME", "relative/data");
    env.set("XDG_CONFIG_HOME", "/cfg");
    env.set("XDG_RUNTIME_DIR", nullptr);
    env.set("TMPDIR", nullptr);
    const auto folders = DataFolders::fromEnvironment();
    EXPECT_EQ(folders.applicationSupport(), fs::path("/home/u/.local/share/com.kordel.tavrin"));
    EXPECT_EQ(folders.tavrinSupport(), fs::path("/home/u/.local/share/Tavrin"));
    EXPECT_EQ(folders.configuration(), fs::path("/cfg/com.kordel.tavrin"));
    // /tmp is shared between users, so the folder name carries the user id. Below XDG_RUNTIME_DIR
    // the name goes without it.
    EXPECT_EQ(folders.privateTemporary(), fs::path("/tmp/com.kordel.tavrin-" + std::to_string(::getuid())));

    env.set("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(DataFolders::fromEnvironment().privateTemporary(), fs::path("/run/user/1000/com.kordel.tavrin"));
}

// Without HOME (or with the root as HOME) the home folder is the one the
// user database names, never the root; without any, the folders stay
// relative and are never made (not in the working folder either).
TEST(DataFolders, TheHomeFolderComesFromTheUserDatabaseWhereHomeDoesNotNameOne) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);
    // The cast gives all elements of the list one type; a bare nullptr beside string literals
    // would not compile here.
    for (const char* home : {static_cast<const char*>(nullptr), "", "/", "relative"}) {
        SCOPED_TRACE(home ? home : "(unset)");
        env.set("HOME", home);
        EXPECT_EQ(userHomeDirectory(), fs::path(user->pw_dir));
        EXPECT_EQ(DataFolders::fromEnvironment().configuration(), fs::path(user->pw_dir) / ".config/com.kordel.tavrin");
    }

    TemporaryFolder root;
    const fs::path before = fs::current_path();
    // Relative folders would be created in the working folder, so it is moved to an empty one
    // where any trace shows. It must be moved back before the temporary folder goes away.
    fs::current_path(root.path());
    const DataFolders homeless(fs::path(".local/share"), fs::path(".config"), {}, root.path());
    EXPECT_EQ(homeless.ensureApplicationSupport().error(), FileError::notFound);
    EXPECT_EQ(homeless.ensureConfiguration().error(), FileError::notFound);
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST(DataFolders, EnsureCreatesPrivateFolders) {
    TemporaryFolder root;
    // The third path is empty, so the private temporary folder is placed below the fourth.
    const DataFolders folders(root / "data", root / "config", {}, root.path());
    for (auto made : {folders.ensureApplicationSupport(), folders.ensureTavrinSupport(),
                      folders.ensureConfiguration(), folders.ensurePrivateTemporary()}) {
        ASSERT_TRUE(made);
        struct stat info {};
        ASSERT_EQ(::stat(made->c_str(), &info), 0);
        // The mode must be exactly 0700; the mask leaves out the file type and special bits.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << *made;
    }
    EXPECT_NE(folders.applicationSupport(), folders.tavrinSupport());
}

TEST(DataFolders, RefusesAnUnsafeSharedTemporaryFolder) {
    TemporaryFolder root;
    const DataFolders folders(root / "data", root / "config", {}, root.path());
    // Asking for the path creates nothing, so the test can put its own obstacle there before the
    // ensure call.
    const fs::path temporary = folders.privateTemporary();

    // Open to others: someone else could plant files in it.
    fs::create_directory(temporary);
    ::chmod(temporary.c_str(), 0777);
    auto open = folders.ensurePrivateTemporary();
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error(), FileError::unsafeFolder);

    // A link to somewhere else.
    fs::remove(temporary);
    fs::create_directory(root / "elsewhere");
    ::chmod((root / "elsewhere").c_str(), 0700);
    // The target itself is a private folder with mode 0700, so the refusal can only come from the
    // link.
    fs::create_directory_symlink(root / "elsewhere", temporary);
    auto linked = folders.ensurePrivateTemporary();
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), FileError::unsafeFolder);
}

}  // namespace
}  // namespace tavrin::platform
