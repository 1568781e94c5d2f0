#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QString>
#include <QtGlobal>

namespace quorvane::app::test {

// Qt's model tester over a model for this object's life: it checks the model's structure at once
// and again after every change the model signals, and each complaint fails the running test (the
// tester's warnings are caught; other messages go on to the handler before). Declare it after the
// model, and only one at a time.
class CheckedModel {
public:
    explicit CheckedModel(QAbstractItemModel* model) {
        previousHandler() = qInstallMessageHandler(&CheckedModel::handle);
        m_tester.emplace(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~CheckedModel() {
        m_tester.reset();
        qInstallMessageHandler(previousHandler());
    }
    CheckedModel(const CheckedModel&) = delete;
    CheckedModel& operator=(const CheckedModel&) = delete;

private:
    static QtMessageHandler& previousHandler() {
        static QtMessageHandler previous = nullptr;
        return previous;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg && context.category &&
            std::strcmp(context.category, "qt.modeltest") == 0) {
            ADD_FAILURE() << "model tester: " << message.toStdString();
            return;
        }
        if (QtMessageHandler previous = previousHandler()) previous(type, context, message);
    }

    std::optional<QAbstractItemModelTester> m_tester;
};

} // namespace quorvane::app::test
