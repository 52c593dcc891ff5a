#pragma once
// Every warning the QML engine gives fails the test that caused it.
//
// In-process views: derive the test's fixture from `FailOnQmlWarnings`
// (or name it with `using MyTest = testing::FailOnQmlWarnings;`): Qt's
// warnings are collected from the fixture's set-up to its tear-down, and any
// one fails the test with its text. Objects the test body made are gone by
// then; those held by the fixture should be released in the test's own
// TearDown before calling this one's.
//
// Another program's log: `qmlWarningLines` (QmlWarningLines.h) picks out
// the lines its QML engine wrote there.

#include <QtGlobal>
#include <QString>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrin::testing {

// Collects every warning, critical message and fatal message while alive;
// debug and information messages pass as before.
class QmlWarningCollector {
public:
    QmlWarningCollector() : previous_(qInstallMessageHandler(&QmlWarningCollector::collect)) {
        current() = this;
    }
    ~QmlWarningCollector() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QmlWarningCollector(const QmlWarningCollector&) = delete;
    QmlWarningCollector& operator=(const QmlWarningCollector&) = delete;

    const std::vector<std::string>& warnings() const { return warnings_; }
    void clear() { warnings_.clear(); }
    std::string joined() const {
        std::string text;
        for (const auto& warning : warnings_) text += warning + "\n";
        return text;
    }

private:
    static QmlWarningCollector*& current() {
        static QmlWarningCollector* collector = nullptr;
        return collector;
    }
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtDebugMsg || type == QtInfoMsg) return;
        if (QmlWarningCollector* self = current()) {
            self->warnings_.push_back(message.toStdString());
            if (self->previous_) self->previous_(type, context, message);
        }
    }

    QtMessageHandler previous_;
    std::vector<std::string> warnings_;
};

class FailOnQmlWarnings : public ::testing::Test {
protected:
    void SetUp() override { collector_.emplace(); }
    void TearDown() override {
        if (!collector_) return;
        const std::string warnings = collector_->joined();
        collector_.reset();
        EXPECT_TRUE(warnings.empty()) << "QML warnings:\n" << warnings;
    }
    QmlWarningCollector& qmlWarnings() { return *collector_; }

private:
    std::optional<QmlWarningCollector> collector_;
};

}  // namespace tavrin::testing
