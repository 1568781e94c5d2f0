/*
 * Tests the sheet that shows the details of an advisory action, first alone and then inside a
 * workspace window. The standalone tests build the sheet from a prepared action and look up its
 * parts by object name, or compare grabbed pixels with the scheme colours. The workspace test goes
 * the whole way round: setting the presented action in the view model makes the router open a
 * dialog, and closing that dialog has to clear the action again. Because opening and closing may
 * pass through queued events, that test settles the event queue before it looks at the result.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QScrollArea>
#include <QTest>

#include "app/app/standard_features.h"
#include "app/design/color_scheme.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "app/features/sheets/views/advisory_detail_sheet.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "pixel_probe.h"
#include "support/language_scope.h"

namespace quorvane::app {
namespace {

using test::action;
using test::near;

// Runs several rounds because handling one event can queue another. Deferred deletions are sent
// explicitly, since processEvents does not deliver them here; without that, closed sheets would
// stay alive into the next pass.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds an action with a fixed size and item count, so tests can compare formatted text. The step
// count may be zero, which leaves the list of steps as action() made it.
NextBestAction advisory(int targets, int steps) {
    NextBestAction a = action("advisory-cold-1", ActionVerificationKind::advisory, targets, 123'000'000);
    a.title = "Kalte Daten prüfen: Archiv";
    a.summary = "Seit über einem Jahr unverändert.";
    a.method = "Archivieren oder behalten";
    a.systemImage = "snowflake";
    a.affectedItems = 12345;
    for (int i = 0; i < steps; ++i) {
        a.steps.push_back(ActionPlanStep{"s" + std::to_string(i), "Schritt " + std::to_string(i), "Erklärung", false});
    }
    return a;
}

// Returns the values in the order findChildren gives, so a comparison also fixes the order of the
// tiles.
std::vector<QString> metricValues(const QWidget& sheet) {
    std::vector<QString> values;
    // The tile has no meta-object of its own, so qobject_cast cannot tell it apart.
    for (const QWidget* child : sheet.findChildren<QWidget*>()) {
        if (const auto* metric = dynamic_cast<const PlanMetric*>(child)) values.push_back(metric->shownValue());
    }
    return values;
}

TEST(AdvisoryDetailSheet, ShowsFiguresStepsAndTargetsOnlyWhenPresent) {
    // Must live as long as the sheet is built and read, because the expected figures use German
    // number formatting.
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    {
        AdvisoryDetailSheet sheet(advisory(0, 0), {});
        EXPECT_EQ(sheet.size(), QSize(680, 620));
        // The steps heading stays even with no steps, whereas the targets heading goes away with
        // the last target.
        EXPECT_NE(sheet.findChild<QWidget*>(QStringLiteral("stepsHeading")), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("targetsHeading")), nullptr);
        EXPECT_TRUE(sheet.findChildren<QWidget*>(QStringLiteral("advisoryStep")).isEmpty());
        EXPECT_TRUE(sheet.findChildren<QWidget*>(QStringLiteral("advisoryTarget")).isEmpty());
        // 123'000'000 bytes read as "123 MB", which is a decimal megabyte, and 12345 items get a
        // dot as the thousands separator.
        EXPECT_EQ(metricValues(sheet), (std::vector<QString>{QStringLiteral("123 MB"), QStringLiteral("12.345"),
                                                             QStringLiteral("Archivieren oder behalten")}));
    }
    {
        NextBestAction a = advisory(3, 2);
        a.targets[0].pathHint = "~/Archiv/alt";
        AdvisoryDetailSheet sheet(a, {});
        EXPECT_NE(sheet.findChild<QWidget*>(QStringLiteral("targetsHeading")), nullptr);
        EXPECT_EQ(sheet.findChildren<QWidget*>(QStringLiteral("advisoryStep")).size(), 2);
        EXPECT_EQ(sheet.findChildren<QWidget*>(QStringLiteral("advisoryTarget")).size(), 3);
        // The hint as stored: the tilde is not expanded.
        EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("targetPath"))->accessibleName(),
                  QStringLiteral("~/Archiv/alt"));
    }
}

TEST(AdvisoryDetailSheet, ReturnFromAnyFocusAndTheCrossCloseItAndClearThePresentedAction) {
    test::WorkspaceFixture services;
    WorkspaceView view(services.services(), standardWorkspaceFeatures());
    // Without animations, opening and closing does not depend on elapsed time, which settle() does
    // not wait for.
    view.setAnimationsEnabled(false);
    view.resize(1440, 940);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Each pass presents a fresh action, because the one before was cleared on closing. The dialog
    // must be fetched again too, as the earlier pointer belongs to a closed sheet.
    for (int focus = 0; focus < 4; ++focus) {
        view.viewModel().actionSelection().setPresentedAction(advisory(2, 2));
        settle();
        QDialog* dialog = view.sheetRouter().currentSheet();
        ASSERT_NE(dialog, nullptr);
        auto* sheet = dialog->findChild<AdvisoryDetailSheet*>();
        ASSERT_NE(sheet, nullptr);
        // The result is dropped on purpose by the cast: a dialog that is not exposed in time does
        // not fail the test here.
        static_cast<void>(QTest::qWaitForWindowExposed(dialog));
        QWidget* target = nullptr;
        // Covers the cross, the scroll area, the done button and, in the last pass, the sheet
        // itself. A focused button or scroll area could otherwise treat Return in its own way.
        switch (focus) {
        case 0:
            target = sheet->closeButton();
            break;
        case 1:
            target = sheet->findChild<QScrollArea*>();
            break;
        case 2:
            target = sheet->doneButton();
            break;
        default:
            target = sheet;
            break;
        }
        target->setFocus();
        // The key goes straight to the target widget, so the pass tests that widget's handling and
        // whatever its parents do with an ignored key.
        QTest::keyClick(target, Qt::Key_Return);
        settle();
        EXPECT_EQ(view.sheetRouter().currentSheet(), nullptr) << focus;
        // Checked besides the router, since a closed dialog with the action still set would leave
        // the model out of step with the screen.
        EXPECT_FALSE(view.viewModel().actionSelection().presentedAction().has_value()) << focus;
    }
    view.viewModel().actionSelection().setPresentedAction(advisory(1, 1));
    settle();
    auto* sheet = view.sheetRouter().currentSheet()->findChild<AdvisoryDetailSheet*>();
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(view.viewModel().actionSelection().presentedAction().has_value());
}

TEST(AdvisoryDetailSheet, DarkAndLightFills) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        AdvisoryDetailSheet sheet(advisory(1, 1), {});
        // Set before the sheet is shown and grabbed, so the picture is painted in the wanted
        // scheme.
        sheet.setProperty(kColorSchemeProperty,
                          scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QImage image = sheet.grab().toImage();
        const QWidget* target = sheet.findChild<QWidget*>(QStringLiteral("advisoryTarget"));
        const QWidget* footer = sheet.findChild<QWidget*>(QStringLiteral("advisoryFooter"));
        ASSERT_NE(target, nullptr);
        ASSERT_NE(footer, nullptr);
        // mapTo turns the child's own coordinates into those of the sheet, because the image
        // covers the whole sheet.
        const QPoint inTarget = target->mapTo(&sheet, QPoint(4, target->height() / 2));
        const QPoint inFooter = footer->mapTo(&sheet, QPoint(4, 4));
        const double dpr = image.devicePixelRatio();
        // Widget points are logical, image pixels are physical. At a ratio of 2, point (3, 3) is
        // read from pixel (6, 6).
        auto at = [&](QPoint p) { return image.pixelColor(int(p.x() * dpr), int(p.y() * dpr)); };
        EXPECT_TRUE(near(at(QPoint(3, 3)), sheetBackground(scheme))) << at(QPoint(3, 3)).name().toStdString();
        // The scrolling details lie on the same ground.
        const QWidget* details = sheet.findChild<QWidget*>(QStringLiteral("advisoryDetails"));
        // Four pixels above the lower end of the details, which must lie inside the visible part
        // of the scroll area for the pixel to belong to them. One step and one target keep the
        // content short.
        const QPoint inDetails = details->mapTo(&sheet, QPoint(4, details->height() - 4));
        EXPECT_TRUE(near(at(inDetails), sheetBackground(scheme))) << at(inDetails).name().toStdString();
        EXPECT_TRUE(near(at(inTarget), sheetCardFill(scheme))) << at(inTarget).name().toStdString();
        EXPECT_TRUE(near(at(inFooter), AdvisoryDetailSheet::footerFill(scheme))) << at(inFooter).name().toStdString();
    }
    // The loop compares pixels with these same functions, so a wrong colour in them would pass
    // there. The fixed values pin the colours themselves.
    EXPECT_TRUE(near(sheetBackground(ColorScheme::dark), QColor::fromRgbF(0.051f, 0.051f, 0.051f)));
    EXPECT_TRUE(near(sheetCardFill(ColorScheme::dark), QColor::fromRgbF(0.125f, 0.125f, 0.125f)));
    EXPECT_TRUE(near(AdvisoryDetailSheet::footerFill(ColorScheme::dark), QColor::fromRgbF(0.088f, 0.088f, 0.088f)));
}

} // namespace
} // namespace quorvane::app
