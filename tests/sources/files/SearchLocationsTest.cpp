// Search locations: containment in the default and added folders, the
// exclusions, and symbolic links on either side.

#include "sources/files/SearchLocations.h"

#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tavrin::testing {
namespace {

namespace fs = std::filesystem;

Url url(std::string_view path) { return Url::fromFilePath(path); }

// A scope matches only as a whole leading path: "/home/user/x" begins with the text "/home/u", but
// the next byte is "s" rather than "/", so it is outside. The scope folder itself counts as
// inside.
TEST(SearchLocations, ContainmentNeedsTheSeparator) {
    const std::vector<Url> defaults{url("/home/u"), url("/usr/share/applications")};
    struct Case {
        const char* path;
        std::vector<Url> added;
        bool inside;
    } cases[] = {
        {"/home/u/Desktop", {}, true},
        {"/home/u", {}, true},
        {"/home/u/./a/../b", {}, true},
        {"/home/user/x", {}, false},
        {"/usr/share/applications", {}, true},
        {"/usr/share/applicationsExtra/a", {}, false},
        {"/usr/lib/x", {}, false},
        {"/media/disk/photos", {url("/media/disk")}, true},
        {"/media/disk2/photos", {url("/media/disk")}, false},
        {"/Home/u/x", {}, false},  // byte-exact, no case folding
    };
    for (const auto& c : cases) EXPECT_EQ(isWithinSearchScopes(url(c.path), defaults, c.added), c.inside) << c.path;
    // The root already ends in the separator, so appending another would look for "//" and miss
    // "/anything".
    EXPECT_TRUE(isWithinSearchScopes(url("/anything"), {url("/")}, {}));
}

// Each expectation puts the link on a different side, so resolving only the path or only the scope
// would fail one of them.
TEST(SearchLocations, LinksAreFollowedOnBothSides) {
    TemporaryFolder folder;
    fs::create_directories(folder / "real" / "Downloads");
    fs::create_directory_symlink(folder / "real", folder / "link");
    const Url throughLink = url((folder / "link" / "Downloads").native());
    const Url direct = url((folder / "real" / "Downloads").native());
    EXPECT_TRUE(isWithinSearchScopes(direct, {}, {url((folder / "link").native())}));
    EXPECT_TRUE(isWithinSearchScopes(throughLink, {}, {url((folder / "real").native())}));
    EXPECT_TRUE(isExcludedFromSearch(throughLink, {(folder / "real").native()}));

    // The link and "real/" with its trailing slash collapse into one entry, and the order of first
    // appearance is kept. "other" does not exist, so its expected value needs weakly_canonical,
    // since canonical throws on a missing path.
    const auto unique = uniqueStandardizedURLs({url((folder / "link").native()), url((folder / "real/").native()),
                                                url((folder / "other").native())});
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[0].path(), fs::canonical(folder / "real").native());
    EXPECT_EQ(unique[1].path(), fs::weakly_canonical(folder / "other").native());
}

// Names match whole components and by exact case: "node_modules" excludes both itself and what
// lies below it, while lower-case "caches" is not excluded. The entry "relative/u" matches
// nothing, although the path contains a component "u".
TEST(SearchLocations, ExcludedFoldersAndNames) {
    struct Case {
        const char* path;
        std::vector<std::string> excluded;
        bool isExcluded;
    } cases[] = {
        {"/home/u/.cache/Caches/a.db", {}, true},
        {"/home/u/p/node_modules", {}, true},
        {"/home/u/p/node_modules/x/index.js", {}, true},
        {"/home/u/.git/config", {}, true},
        {"/home/u/.Trash/old.txt", {}, true},
        {"/home/u/caches/a", {}, false},
        {"/home/u/Documents/a", {}, false},
        {"/home/u/Private", {"/home/u/Private"}, true},
        {"/home/u/Private/x", {"/home/u/Private/"}, true},
        {"/home/u/PrivateNotes", {"/home/u/Private"}, false},
        {"/home/u/x", {"relative/u"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isExcludedFromSearch(url(c.path), c.excluded), c.isExcluded) << c.path;
}

}  // namespace
}  // namespace tavrin::testing
