/*
 * Tests the sheet that lists the highlights of a release, with its header, rule, scrolling rows
 * and footer. Most tests build the sheet directly and read its labels by object name, its geometry
 * once shown, or its pixels in both schemes. Clicks on the notes link go to a recording desktop,
 * so the test sees which address would be opened without opening one. The last test lets the
 * router build the sheet through a factory and a release source, then closes it by key and checks
 * that the router's flag falls back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/app/appearance_controller.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "app/features/sheets/views/whats_new_sheet.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "pixel_probe.h"
#include "recording_desktop.h"

namespace quorvane::app {
namespace {

using Highlight = UpdateManifest::Highlight;

// The first two entries share a title, which shows up code that would merge rows by title. Just
// the first one names a symbol, so the rest exercise the case without one.
std::vector<Highlight> whatsNewHighlights() {
    return {{"Schneller scannen", "Große Ordner sind schneller erfasst.", "bolt.fill"},
            {"Schneller scannen", "Ein zweiter Eintrag mit demselben Titel.", std::nullopt},
            {"Klarere Farben", "Die Palette ist überarbeitet.", std::nullopt}};
}

// Matches the object name exactly and searches at every depth below the sheet. The texts come in
// child order, which is what the row order tests compare.
std::vector<std::string> whatsNewTexts(const QWidget& sheet, const char* name) {
    std::vector<std::string> texts;
    for (const QLabel* label : sheet.findChildren<QLabel*>(QString::fromLatin1(name))) {
        texts.push_back(label->text().toStdString());
    }
    return texts;
}

TEST(WhatsNewSheet, HeaderRowsInListOrderAndTheFooter) {
    test::RecordingDesktop desktop;
    // The desktop is declared before the sheet that gets its address, so it is destroyed after the
    // sheet.
    WhatsNewSheet sheet("1.5", whatsNewHighlights(), "https://quorvane.example/notes/1.5", {}, &desktop);
    EXPECT_EQ(sheet.size(), QSize(560, 460));
    EXPECT_EQ(whatsNewTexts(sheet, "whatsNewHeading"), std::vector<std::string>{"Neu in Version 1.5"});
    EXPECT_EQ(whatsNewTexts(sheet, "whatsNewSubtitle"),
              std::vector<std::string>{"Diese Funktionen sind seit deiner letzten Version dazugekommen."});
    // Two highlights with one title are two rows.
    EXPECT_EQ(whatsNewTexts(sheet, "whatsNewTitle"),
              (std::vector<std::string>{"Schneller scannen", "Schneller scannen", "Klarere Farben"}));
    EXPECT_EQ(whatsNewTexts(sheet, "whatsNewDetail").size(), 3u);
    // Three symbol labels are expected although one highlight names a symbol: rows without a name
    // have the label as well.
    const auto symbols = sheet.findChildren<QLabel*>(QStringLiteral("whatsNewSymbol"));
    ASSERT_EQ(symbols.size(), 3);
    EXPECT_EQ(symbols[0]->width(), 22);

    // Shown before the geometry is read, because the layout places the children when the window is
    // shown.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_NE(sheet.notesLink(), nullptr);
    const QRect link = sheet.notesLink()->geometry();
    const QRect done = sheet.doneButton()->geometry();
    EXPECT_EQ(link.left(), 18);
    // QRect::right() is the last column inside the rectangle, one less than left plus width. In a
    // footer 560 wide, a margin of 18 gives 560 - 18 - 1 = 541.
    EXPECT_EQ(done.right(), sheet.footer()->width() - 18 - 1);
    // In a QDialog the default button is the one Return presses when no other button takes the
    // key.
    EXPECT_TRUE(sheet.doneButton()->isDefault());
    EXPECT_EQ(sheet.doneButton()->text().toStdString(), "Fertig");
    EXPECT_EQ(sheet.notesLink()->text().toStdString(), "Vollständige Änderungsliste");
    QTest::mouseClick(sheet.notesLink(), Qt::LeftButton);
    EXPECT_EQ(desktop.calls, std::vector<std::string>{"web https://quorvane.example/notes/1.5"});
}

TEST(WhatsNewSheet, AnEmptyListKeepsHeaderRuleAndFooterWithoutAPlaceholder) {
    // No desktop is passed, and without a notes address there is no link that could need one.
    WhatsNewSheet sheet("2.0", {}, std::nullopt, {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.header()->isVisible());
    EXPECT_EQ(sheet.rule()->height(), 1);
    EXPECT_TRUE(sheet.footer()->isVisible());
    EXPECT_EQ(sheet.notesLink(), nullptr);
    EXPECT_TRUE(sheet.rows()->widget()->findChildren<QLabel*>().isEmpty());
    // QRect::bottom() is inclusive as well, so 459 is the last row of a sheet 460 high: the footer
    // sits at the lower edge even with no rows above it.
    EXPECT_EQ(sheet.footer()->geometry().bottom(), 459);
}

TEST(WhatsNewSheet, OnlyAWebAddressIsOpened) {
    test::RecordingDesktop desktop;
    // The link is still built for a local path. The address is checked on the click, which must
    // reach the desktop with no call at all.
    WhatsNewSheet sheet("1.5", {}, "file:///etc/passwd", {}, &desktop);
    ASSERT_NE(sheet.notesLink(), nullptr);
    QTest::mouseClick(sheet.notesLink(), Qt::LeftButton);
    EXPECT_TRUE(desktop.calls.empty());
}

TEST(WhatsNewSheet, ALongDetailWrapsAndTheListScrollsWithinTheSheet) {
    std::string longDetail;
    // Forty times 50 characters make one text of 2000 characters without a line break, so more
    // than one line can come from wrapping alone.
    for (int i = 0; i < 40; ++i) longDetail += "Diese Zeile beschreibt eine Neuerung ausführlich. ";
    std::vector<Highlight> highlights{{"Lang", longDetail, std::nullopt}, {"Kurz", "Kurz.", std::nullopt}};
    WhatsNewSheet sheet("1.5", highlights, std::nullopt, {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const auto details = sheet.findChildren<QLabel*>(QStringLiteral("whatsNewDetail"));
    ASSERT_EQ(details.size(), 2);
    // The short detail serves as the measure of a line, so the check does not depend on the font
    // size in use.
    EXPECT_GT(details[0]->height(), 8 * details[1]->height());
    // That is 482 pixels for the text. A label that did not wrap would be wider and push the row
    // past the sheet.
    EXPECT_LE(details[0]->width(), 560 - 2 * 22 - 22 - 12);
    EXPECT_EQ(sheet.height(), 460);
    // A scroll bar maximum above zero means the rows are taller than their view, while the sheet
    // keeps its height.
    EXPECT_GT(sheet.rows()->verticalScrollBar()->maximum(), 0);
}

TEST(WhatsNewSheet, SurfacesPerScheme) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        WhatsNewSheet sheet("1.5", whatsNewHighlights(), std::nullopt, {});
        // Applied before showing, so the grabbed picture has the colours of this scheme.
        applyColorScheme(&sheet, scheme);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QImage image = sheet.grab().toImage();
        const double dpr = image.devicePixelRatio();
        // Scales logical points to image pixels, as the grabbed image is larger than the widget on
        // a high density screen.
        auto at = [&](QPoint p) { return image.pixelColor(int(p.x() * dpr), int(p.y() * dpr)); };
        const QColor ground = sheetBackground(scheme);
        EXPECT_TRUE(test::near(at(QPoint(3, 3)), ground)) << at(QPoint(3, 3)).name().toStdString();
        // The rule is one pixel high, so y = 0 is its only row.
        const QPoint rule = sheet.rule()->mapTo(&sheet, QPoint(100, 0));
        // The fill is laid over the ground before comparing, because the pixel shows the two
        // blended when the fill is translucent.
        EXPECT_TRUE(test::near(at(rule), test::over(WhatsNewSheet::ruleFill(scheme), ground)))
            << at(rule).name().toStdString();
        const QPoint footer = sheet.footer()->mapTo(&sheet, QPoint(200, 3));
        EXPECT_TRUE(test::near(at(footer), sheetCardFill(scheme))) << at(footer).name().toStdString();
        // Fixed colours check footerFill() itself, while the pixel above is compared with the
        // shared card fill.
        const QColor expectedFooter = scheme == ColorScheme::dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f)
                                                                  : QColor::fromRgbF(0.978f, 0.984f, 0.992f);
        EXPECT_TRUE(test::near(WhatsNewSheet::footerFill(scheme), expectedFooter));
    }
}

TEST(WhatsNewSheet, RouteEightBuildsTheSheetOfTheReleaseAndReturnClosesIt) {
    test::WorkspaceFixture services;
    auto model = services.make();
    QWidget window;
    window.resize(900, 700);
    window.show();
    SheetRouter router(*model, &window);
    router.setFactory(SheetContent::whatsNew, &makeWhatsNewSheet);
    std::optional<UpdateManifest::Release> release;
    // The lambda captures the variable by reference, so filling in the release later reaches the
    // router without setting the source again.
    router.setWhatsNewReleaseSource([&] { return release; });

    // Without a release the sheet is empty.
    router.setShowsWhatsNew(true);
    ASSERT_TRUE(router.currentSheet());
    EXPECT_EQ(router.currentKind(), SheetContent::empty);
    // Closing the dialog must lower the flag by itself. The second request below then starts from
    // false and is a real change.
    router.currentSheet()->reject();
    EXPECT_FALSE(router.showsWhatsNew());

    release.emplace();
    release->version = "1.5";
    release->highlights = whatsNewHighlights();
    router.setShowsWhatsNew(true);
    // Fetched anew, since the dialog of the first request has been rejected.
    QDialog* dialog = router.currentSheet();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(router.currentKind(), SheetContent::whatsNew);
    auto* sheet = dialog->findChild<WhatsNewSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(whatsNewTexts(*sheet, "whatsNewHeading"), std::vector<std::string>{"Neu in Version 1.5"});
    // The dialog takes exactly the size of the sheet it wraps.
    EXPECT_EQ(dialog->size(), QSize(560, 460));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Sent to the dialog instead of a button, so the sheet must react to Return without a
    // particular child being addressed. The checks follow directly, with no settling of events in
    // between.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(router.showsWhatsNew());
    EXPECT_FALSE(router.currentSheet());
}

} // namespace
} // namespace quorvane::app
