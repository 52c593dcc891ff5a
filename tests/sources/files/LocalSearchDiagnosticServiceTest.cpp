/*
 * Runs the local search diagnosis on small trees of real files in a temporary folder and checks
 * the cause, title and sample paths it reports. The fixture's factory sets the tree as default
 * root and answers index questions from a set of paths, and readability questions too once a path
 * is denied. Name questions walk the tree, while item questions judge one path by scope,
 * exclusions, existence, permission and index. The index set is read at each probe call, so it may
 * change under a living service. The last test checks the probe that is built on the crawler.
 */
#include "sources/files/LocalSearchDiagnosticService.h"

#include "core/async/CancellationSource.h"
#include "sources/files/CrawlingFileMetadataIndex.h"
#include "support/files/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The parent folders come first because an ofstream does not create them, and a failed open would
// pass here without an error.
void write(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

class Diagnosis : public ::testing::Test {
protected:
    // Overwrites defaultRoots, so a test can pass limits but not roots, while an indexProbe that
    // is passed in is kept. The lambdas capture the fixture, so the service must not outlive it.
    LocalSearchDiagnosticService service(LocalSearchDiagnosticService::Options options = {}) {
        options.defaultRoots = {Url::fromFilePath(home.native())};
        if (!options.indexProbe) options.indexProbe = [this](const std::string& path) { return indexed.contains(path); };
        // Emptiness is tested now, not at the probe call: a service made before the first path is
        // denied never gets this probe.
        if (!denied.empty()) {
            options.readabilityProbe = [this](const std::string& path) { return !denied.contains(path); };
        }
        return LocalSearchDiagnosticService(std::move(options));
    }
    // Takes the service by reference, so one instance can answer several questions while the
    // indexed set changes between them.
    SearchDiagnosticReport name(LocalSearchDiagnosticService& s, std::string_view text,
                                std::vector<Url> included = {}, std::vector<std::string> excluded = {}) {
        return s.diagnoseNameNow(text, included, excluded, CancellationToken());
    }
    // Makes a new service for each call, so changes to both sets since the last call take effect.
    SearchDiagnosticReport item(const fs::path& path, std::vector<Url> included = {},
                                std::vector<std::string> excluded = {}) {
        return service().diagnoseFileNow(Url::fromFilePath(path.native()), included, excluded);
    }

    testing::TemporaryFolder folder;
    // Built from folder, so it has to be declared after it: members are initialised in the order
    // of declaration.
    fs::path home = folder / "home";
    fs::path outside = folder / "elsewhere";
    std::set<std::string> indexed;
    std::set<std::string> denied;
};

TEST_F(Diagnosis, NameVerdicts) {
    write(home / "Projects/quokka plan.txt");
    write(home / "quokka-top.txt");
    fs::create_directories(home / "quokka-folder");  // a first-level folder is never itself compared
    auto s = service();
    const auto unindexed = name(s, "Quokka");
    // Both matching files exist and the indexed set is still empty. The first-level file comes
    // first in the samples although the deeper one was written before it.
    EXPECT_EQ(unindexed.cause, SearchDiagnosticCause::notIndexed);
    EXPECT_THAT(unindexed.samplePaths,
                ElementsAre((home / "quokka-top.txt").native(), (home / "Projects/quokka plan.txt").native()));

    // One indexed match out of two is enough to turn the verdict into available.
    indexed.insert((home / "Projects/quokka plan.txt").native());
    EXPECT_EQ(name(s, "quokka").cause, SearchDiagnosticCause::available);
    // Blanks and a full stop leave no name to look for, so the title asks for one instead of
    // reporting that nothing was found.
    EXPECT_EQ(name(s, "  。").title, "请输入要检查的名称");
    EXPECT_EQ(name(s, "platypus").cause, SearchDiagnosticCause::notFound);
    EXPECT_THAT(name(s, "platypus").samplePaths, IsEmpty());
}

TEST_F(Diagnosis, ExclusionsPermissionsAndLimits) {
    write(home / "private/secret-quokka.txt");
    write(home / "node_modules/pkg/quokka.js");
    write(home / "open/readme.txt");
    auto s = service();
    // One match lies under the path excluded here, the other under node_modules, which is left out
    // without being passed.
    EXPECT_EQ(name(s, "quokka", {}, {(home / "private").native()}).cause, SearchDiagnosticCause::notFound);

    // The name occurs nowhere, but an unreadable file met on the way changes the answer from
    // notFound to permission.
    denied.insert((home / "open/readme.txt").native());
    auto guarded = service();
    EXPECT_EQ(name(guarded, "platypus").cause, SearchDiagnosticCause::permission);

    for (int i = 0; i < 30; ++i) write(home / "many" / ("f" + std::to_string(i)));
    // The 30 new files alone exceed the limit of 10 items. The cut walk is reported as such,
    // although the tree also holds a denied file.
    auto small = service({.totalItemLimit = 10});
    EXPECT_EQ(name(small, "platypus").cause, SearchDiagnosticCause::scanIncomplete);

    auto cut = service({.subtreeItemLimit = 5});  // the subfolder is left early: not incomplete
    EXPECT_EQ(name(cut, "platypus").cause, SearchDiagnosticCause::permission);  // still the denied file
}

TEST_F(Diagnosis, FiveMatchesEndTheWalk) {
    for (int i = 0; i < 8; ++i) write(home / "docs" / ("quokka " + std::to_string(i)));
    auto s = service();
    // Eight files match, and the samples stop at five.
    EXPECT_EQ(name(s, "quokka").samplePaths.size(), 5u);
}

TEST_F(Diagnosis, ItemVerdicts) {
    write(home / "a.txt");
    write(home / "node_modules/b.txt");
    write(home / "added/c.txt");
    write(outside / "d.txt");
    write(outside / "added/e.txt");
    const Url added = Url::fromFilePath((outside / "added").native());
    struct Case {
        fs::path path;
        SearchDiagnosticCause cause;
    };
    const Case cases[] = {
        {home / "missing.txt", SearchDiagnosticCause::notFound},
        {home / "node_modules/b.txt", SearchDiagnosticCause::excluded},
        {home / "added/c.txt", SearchDiagnosticCause::excluded},  // the excluded path below
        {outside / "d.txt", SearchDiagnosticCause::outsideScope},
        {outside / "added/e.txt", SearchDiagnosticCause::available},  // covered by the added folder
        {home / "a.txt", SearchDiagnosticCause::notIndexed},
    };
    for (const auto& c : cases) {
        // The same added folder and excluded path apply to each case, so the causes differ by the
        // path alone.
        const auto r = item(c.path, {added}, {(home / "added").native()});
        EXPECT_EQ(r.cause, c.cause) << c.path << ": " << r.title;
        EXPECT_THAT(r.samplePaths, ElementsAre(c.path.native()));
    }
    denied.insert((home / "a.txt").native());
    // The file is neither readable nor indexed at this point, and permission is the cause that is
    // reported.
    EXPECT_EQ(item(home / "a.txt").cause, SearchDiagnosticCause::permission);
    denied.clear();
    indexed.insert((home / "a.txt").native());
    EXPECT_EQ(item(home / "a.txt").title, "这个项目已在搜索范围内");
}

// The probe asks the file search engine itself (here our crawler).
TEST_F(Diagnosis, IndexProbeAsksTheEngineForTheItem) {
    write(home / "docs/report.txt");
    // A second file of the same name, so the name alone does not single out the item that is asked
    // for.
    write(home / "docs/deeper/report.txt");
    const auto probe = LocalSearchDiagnosticService::indexProbe(std::make_shared<CrawlingFileMetadataIndex>());
    EXPECT_TRUE(probe((home / "docs/report.txt").native()));
    write(home / "docs/.hidden.txt");  // our file search never lists hidden files
    EXPECT_FALSE(probe((home / "docs/.hidden.txt").native()));
    EXPECT_FALSE(probe((home / "docs/absent.txt").native()));
}

}  // namespace
}  // namespace tavrin
