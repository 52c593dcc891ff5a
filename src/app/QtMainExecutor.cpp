/*
 * Posts jobs as queued calls to a context object, whose thread runs them; when none is given, it
 * makes and owns one.
 */
#include "app/QtMainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tavrin {

QtMainExecutor::QtMainExecutor(QObject* context) : context_(context), ownsContext_(context == nullptr) {
    if (!context_) {
        context_ = new QObject;
        // A new QObject belongs to the thread that creates it, which need not be the
        // application's.
        if (auto* app = QCoreApplication::instance()) context_->moveToThread(app->thread());
    }
}

QtMainExecutor::~QtMainExecutor() {
    if (ownsContext_) delete context_;  // queued calls to a deleted context are dropped
}

void QtMainExecutor::post(std::function<void()> job) {
    QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

}  // namespace tavrin
