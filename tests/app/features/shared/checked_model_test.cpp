#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include <QAbstractListModel>

#include "checked_model.h"

namespace quorvane::app {
namespace {

// A list whose rows give a check state Qt does not know.
class UnknownCheckStateModel final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex&, int role) const override {
        return role == Qt::CheckStateRole ? QVariant(7) : QVariant();
    }
};

// The tester's complaint fails the running test instead of only being logged.
TEST(CheckedModel, AModelTheTesterFaultsFailsTheTest) {
    UnknownCheckStateModel broken;
    testing::TestPartResultArray failures;
    {
        const testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        const test::CheckedModel checked(&broken);
    }
    ASSERT_GE(failures.size(), 1);
    for (int i = 0; i < failures.size(); ++i) {
        EXPECT_TRUE(failures.GetTestPartResult(i).nonfatally_failed());
        EXPECT_NE(std::string(failures.GetTestPartResult(i).message()).find("model tester: "), std::string::npos);
    }
}

} // namespace
} // namespace quorvane::app
