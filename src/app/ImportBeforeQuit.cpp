#include "app/ImportBeforeQuit.h"

#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace tavrin {

bool finishBookmarkImportBeforeQuit(BrowserBookmarkLibraryStore& library, std::chrono::milliseconds limit) {
    if (!library.isCommitting()) return true;
    // The user asked to quit: nothing is shown while the import is stored.
    for (QWindow* window : QGuiApplication::topLevelWindows()) window->hide();
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    // The commit's steps come back through this loop; it is looked at
    // between them (a commit ends in one of its own steps, never in a way
    // that could be waited for more directly once it was superseded).
    QTimer look;
    look.setInterval(std::chrono::milliseconds(20));
    QObject::connect(&look, &QTimer::timeout, &loop, [&library, &loop] {
        if (!library.isCommitting()) loop.quit();
    });
    look.start();
    loop.exec();
    // What the hidden windows dropped meanwhile (deleteLater) is deleted
    // now: the application's own loop has ended and would not see to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !library.isCommitting();
}

}  // namespace tavrin
