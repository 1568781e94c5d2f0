/*
 * Tests the widgets that sheets are built from: text buttons, the close button and the metric
 * tile. Painted colours depend on a scheme property set on the window, so those tests create the
 * widget as a child of such a window, render it into a transparent image and sample one pixel. The
 * keyboard tests use a real dialog on screen, because focus and the default button belong to the
 * window.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/design/color_scheme.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "pixel_probe.h"

namespace quorvane::app {
namespace {

// A dialog holding a text field and two buttons, in the window's recorded scheme.
struct ButtonDialog {
    QDialog dialog;
    // The pointers own nothing after construction: adding the widgets to the layout makes them
    // children of the dialog, which deletes them.
    QLineEdit* field = new QLineEdit;
    SheetButton* cancel = new SheetButton(QStringLiteral("Abbrechen"), SheetButton::Style::bordered);
    SheetButton* close = new SheetButton(QStringLiteral("Schließen"), SheetButton::Style::prominent);

    ButtonDialog() {
        auto* layout = new QHBoxLayout(&dialog);
        layout->addWidget(field);
        layout->addWidget(cancel);
        layout->addWidget(close);
        dialog.show();
        // The result is dropped, so a timeout here does not fail the test by itself.
        static_cast<void>(QTest::qWaitForWindowExposed(&dialog));
    }
};

TEST(SheetButton, ReturnPressesOnlyTheDefaultButtonWhereverTheFocusIs) {
    {
        ButtonDialog d;
        QSignalSpy cancelled(d.cancel, &QAbstractButton::clicked);
        // No default button is set in this block. A plain QPushButton in a QDialog is auto-default
        // and would be clicked by Return when focused, and this button must not be.
        d.cancel->setFocus();
        QTest::keyClick(d.cancel, Qt::Key_Return);
        EXPECT_EQ(cancelled.count(), 0);
        EXPECT_TRUE(d.dialog.isVisible());
    }
    {
        ButtonDialog d;
        d.close->setDefault(true);
        QSignalSpy closed(d.close, &QAbstractButton::clicked);
        QSignalSpy cancelled(d.cancel, &QAbstractButton::clicked);
        // Nothing connects the close button to the dialog, so the dialog stays open for the second
        // key press. Return has to reach the default button even while another button has the
        // focus.
        for (QWidget* focus : {static_cast<QWidget*>(d.field), static_cast<QWidget*>(d.cancel)}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
        }
        EXPECT_EQ(closed.count(), 2);
        EXPECT_EQ(cancelled.count(), 0);
    }
}

TEST(SheetButton, ProminentFillsWithItsTintAndABusyButtonIsDisabled) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        QWidget window;
        window.setProperty(kColorSchemeProperty,
                           scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        auto* button = new SheetButton(QStringLiteral("Speichern"), SheetButton::Style::prominent, &window);
        button->setTint(QColor(10, 120, 200));
        button->resize(button->sizeHint());
        EXPECT_EQ(button->height(), 28);
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent pixels means the sampled colour can only come from the
        // button's own painting.
        image.fill(Qt::transparent);
        button->render(&image);
        // Samples 4 pixels from the left edge at half height, away from the rounded corners and
        // the centred title.
        EXPECT_TRUE(test::near(image.pixelColor(4, button->height() / 2), QColor(10, 120, 200)));

        button->setBusy(true);
        EXPECT_FALSE(button->isEnabled());
        button->setBusy(false);
        EXPECT_TRUE(button->isEnabled());
    }
}

TEST(SheetCloseButton, IsNamedAndOnlyEmitsClicked) {
    SheetCloseButton close;
    EXPECT_EQ(close.accessibleName(), QStringLiteral("Schließen"));
    // The button can be reached with Tab, but a mouse click does not take the focus from another
    // widget.
    EXPECT_EQ(close.focusPolicy(), Qt::TabFocus);
    QSignalSpy clicked(&close, &QAbstractButton::clicked);
    close.resize(close.sizeHint());
    close.show();
    QTest::mouseClick(&close, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(PlanMetric, PaintsItsTileInEachSchemeAndKeepsUnknownTextsAsTheyAre) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        QWidget window;
        window.setProperty(kColorSchemeProperty,
                           scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        auto* metric = new PlanMetric(QStringLiteral("Elemente"), QStringLiteral("12.345"), &window);
        EXPECT_EQ(metric->shownLabel(), QStringLiteral("Elemente"));
        // The value is text, so "12.345" must not be parsed or formatted again.
        EXPECT_EQ(metric->shownValue(), QStringLiteral("12.345"));
        metric->resize(160, metric->sizeHint().height());
        QImage image(metric->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        metric->render(&image);
        // Inside the rounded corner, left of the texts' padding.
        EXPECT_TRUE(test::near(image.pixelColor(4, metric->height() / 2), sheetCardFill(scheme)));
    }
}

TEST(PlanMetric, ALongFigureStaysOnOneLine) {
    PlanMetric metric(QStringLiteral("Nächster Schritt"), QString(200, QLatin1Char('x')));
    // Taken before the tile is narrowed, as the reference for a height that wrapping would
    // increase.
    const int oneLine = metric.sizeHint().height();
    metric.resize(120, oneLine);
    EXPECT_EQ(metric.minimumSizeHint().height(), oneLine);
    // 200 letters cannot fit into 120 pixels. The minimum width must stay below that, so a long
    // figure cannot force a layout to widen the tile.
    EXPECT_LT(metric.minimumSizeHint().width(), 120);
}

} // namespace
} // namespace quorvane::app
