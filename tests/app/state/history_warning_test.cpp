#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "fake_scan_runner.h"
#include "support/language_scope.h"
#include "support/unprivileged_child.h"

namespace quorvane::app {
namespace {

using test::ScanRunFixture;
using test::waitUntil;

std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

// The data folder is not writable for the user (root ignores modes, so an ordinary user runs it):
// the history cannot be opened at start or at the scan, the scan is shown all the same, and once
// the folder is writable again the next scan is saved and the warning goes.
TEST(HistoryWarning, AReadOnlyDataFolderIsReportedAndTheNextSaveClearsIt) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const std::string data = fixture.base.tree.mkdir("data");
    const std::string scope = fixture.base.tree.mkdir("scope");
    ASSERT_EQ(::chmod(fixture.base.tree.root().c_str(), 0755), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(data.c_str(), quorvane::test::kUnprivilegedID, quorvane::test::kUnprivilegedID), 0);
    }
    ASSERT_EQ(::chmod(data.c_str(), 0555), 0);

    quorvane::test::runAsUnprivilegedUser([&] {
        const std::string prefix = "Der Scan konnte nicht im Verlauf gespeichert werden: ";
        testing::internal::CaptureStderr();
        const auto model = fixture.make();
        const std::string atStart = testing::internal::GetCapturedStderr();
        EXPECT_EQ(model->snapshotStore(), nullptr);
        ASSERT_TRUE(model->scanSession().historyWarningMessage().has_value());
        EXPECT_TRUE(model->scanSession().historyWarningMessage()->starts_with(prefix))
            << *model->scanSession().historyWarningMessage();
        // SQLite's own words in a line of their own, then the warning the user reads.
        EXPECT_EQ(lineCount(atStart), 2u) << atStart;
        EXPECT_TRUE(atStart.ends_with("\nquorvane: " + *model->scanSession().historyWarningMessage() + "\n"))
            << atStart;

        fixture.runner->enqueue({.waits = false});
        testing::internal::CaptureStderr();
        model->startScan(scope);
        ASSERT_TRUE(waitUntil([&] { return test::scanRunEnded(*model); }));
        const std::string atScan = testing::internal::GetCapturedStderr();
        EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-0");
        EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
        ASSERT_TRUE(model->scanSession().historyWarningMessage().has_value());
        EXPECT_TRUE(model->scanSession().historyWarningMessage()->starts_with(prefix))
            << *model->scanSession().historyWarningMessage();
        EXPECT_EQ(lineCount(atScan), 2u) << atScan;
        EXPECT_NE(atScan.find("\nquorvane: " + prefix), std::string::npos) << atScan;
        EXPECT_EQ(model->snapshotStore(), nullptr);

        ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
        fixture.runner->enqueue({.waits = false});
        model->repeatScan();
        ASSERT_TRUE(waitUntil([&] { return test::scanRunEnded(*model); }));
        EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-1");
        EXPECT_EQ(model->scanSession().historyWarningMessage(), std::nullopt);
        ASSERT_NE(model->snapshotStore(), nullptr);
        EXPECT_EQ(model->snapshotStore()->latest(scope)->scanID, "scan-1");
    });
}

} // namespace
} // namespace quorvane::app
