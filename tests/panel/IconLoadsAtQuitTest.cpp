// The program ends while the palette's row icons are still loading: the
// palette goes first (its engine with it), then the program's end destroys
// Qt's static objects (the MIME database, the image readers). No icon code
// may run after the palette is gone, or it works on destroyed objects (a
// crash, or a sanitizer report that deadlocks with the leak check's exit).
// Each round is a program of its own that shows rows whose icons take long
// to read (large pictures), ends the palette while their loads are queued,
// and exits; the sanitizers and their leak check judge the end.
#include "core/i18n/AppLocalization.h"
#include "IdlePaletteModel.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "support/FakePreferences.h"
#include "support/OffscreenGuiApplication.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace tavrin {
namespace {

// Rows of applications whose entries name large pictures: each takes the
// loader a while to decode, so most of them are still queued when the
// palette goes.
constexpr int kSlowIconRows = 12;
constexpr int kQuitRounds = 8;

class SlowIconRowsModel : public testing::IdlePaletteModel {
public:
    explicit SlowIconRowsModel(const std::filesystem::path& folder) {
        state_.query = "slow";
        state_.hasPresentedLocalResults = true;
        for (int i = 0; i < kSlowIconRows; ++i) {
            SearchResultItem row;
            row.kind = SearchResultKind::application;
            row.url = Url::fromFilePath((folder / ("slow-" + std::to_string(i) + ".desktop")).string());
            row.id = "test:slow-" + std::to_string(i);
            row.title = "slow " + std::to_string(i);
            state_.results.push_back(row);
        }
    }
    PanelViewState viewState() const override { return state_; }

private:
    PanelViewState state_;
};

void writeSlowIconEntries(const std::filesystem::path& folder) {
    QImage picture(2400, 2400, QImage::Format_RGB32);
    for (int i = 0; i < kSlowIconRows; ++i) {
        picture.fill(qRgb(i * 20, 255 - i * 20, 90));
        const std::filesystem::path file = folder / ("slow-" + std::to_string(i) + ".png");
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
        std::ofstream(folder / ("slow-" + std::to_string(i) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Slow\nIcon=" << file.string() << "\n";
    }
}

// Row icons whose loads were asked for and have not come back.
int iconsLoading(QQuickItem* item) {
    if (!item) return 0;
    int loading = 0;
    const QVariant source = item->property("source");
    if (source.isValid() && source.toUrl().toString().startsWith(QStringLiteral("image://fileicon/")) &&
        item->property("status").toInt() == 2 /* Image.Loading */) {
        ++loading;
    }
    for (QQuickItem* child : item->childItems()) loading += iconsLoading(child);
    return loading;
}

// One program's life: the palette shows the rows, goes while their icons
// load, and the program ends. Exits 0 when nothing went wrong on the way.
void quitWhileIconsLoad(const std::filesystem::path& folder) {
    // A hang at the end must end the round, as a failure.
    alarm(120);
    test::ensureOffscreenGuiApplication();
    testing::FakePreferences defaults;
    AppLocalization l10n(defaults);
    SlowIconRowsModel model(folder);
    int loading = 0;
    {
        SearchPanelController controller(model, l10n, {.reduceMotion = true});
        controller.prepare();
        controller.show(SearchMode::local);
        QElapsedTimer timer;
        timer.start();
        while (loading == 0 && timer.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            loading = iconsLoading(controller.window().rootObject());
        }
    }
    std::exit(loading > 0 ? 0 : 3);
}

TEST(IconLoadsAtQuit, TheProgramEndsCleanlyWithIconLoadsInFlight) {
    testing::TemporaryFolder folder;
    writeSlowIconEntries(folder.path());
    for (int round = 0; round < kQuitRounds; ++round) {
        EXPECT_EXIT(quitWhileIconsLoad(folder.path()), ::testing::ExitedWithCode(0), "")
            << "round " << round << " (an exit code of 3: the icons were never seen loading)";
    }
}

}  // namespace
}  // namespace tavrin
