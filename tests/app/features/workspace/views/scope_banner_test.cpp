#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/core/shown_text.h"
#include "app/features/workspace/views/scope_banner.h"
#include "engine/text/qv_strings.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

TEST(ScopeBanner, TheTwoKindsDifferOnlyInSymbolAndTitle) {
    EXPECT_EQ(scopeBannerConstants(ScopeBannerKind::scanError).symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(scopeBannerConstants(ScopeBannerKind::scanError).title, "Scan konnte nicht abgeschlossen werden");
    EXPECT_EQ(scopeBannerConstants(ScopeBannerKind::scopeNotice).symbol, "lock.trianglebadge.exclamationmark.fill");
    EXPECT_EQ(scopeBannerConstants(ScopeBannerKind::scopeNotice).title, "Dauerhafter Zugriff wurde nicht gespeichert");

    ScopeBanner notice(ScopeBannerKind::scopeNotice);
    for (const char* message : {"Der abgelegte Pfad ist nicht erreichbar.", "Etwas ganz anderes"}) {
        notice.setMessage(message);
        EXPECT_EQ(notice.title(), QStringLiteral("Dauerhafter Zugriff wurde nicht gespeichert"));
    }
    EXPECT_EQ(notice.dismissButton()->text(), QStringLiteral("Ausblenden"));
}

TEST(ScopeBanner, MessageIsLookedUpWithItselfAsKeyAndShownVerbatimOtherwise) {
    quorvane::test::TempTree tree;
    const auto table = QVStrings::StringTable::load(
        tree.write("Localizable.json", R"({"de": {"scan.error.volume_gone": "Das Volume ist weg: %@"}})"));
    ASSERT_TRUE(table);
    QVStrings::TableScope scope(*table);

    ScopeBanner banner(ScopeBannerKind::scanError);
    banner.resize(1404, 48);
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        // A key of the table shows its text, and its placeholder stays unfilled.
        {"scan.error.volume_gone", "Das Volume ist weg: %@"},
        // Anything else, placeholders and markup included, shows as it stands.
        {"Pfad %@ fehlt", "Pfad %@ fehlt"},
        {"%1 von %2 · 100 %% · %d · %s", "%1 von %2 · 100 %% · %d · %s"},
        {"<b>fett</b> & &Mnemonic", "<b>fett</b> & &Mnemonic"},
    };
    for (const Case& c : cases) {
        banner.setMessage(c.message);
        EXPECT_EQ(banner.shownMessage(), QString::fromUtf8(c.shown)) << c.message;
        EXPECT_EQ(banner.messageLines(), QStringList{QString::fromUtf8(c.shown)}) << c.message;
    }
}

TEST(ScopeBanner, AtMostTwoLinesThenElidedAndNeverLowerThan48) {
    ScopeBanner banner(ScopeBannerKind::scanError);
    banner.resize(520, 48);
    banner.setMessage("kurz");
    EXPECT_EQ(banner.messageLines().size(), 1);
    EXPECT_EQ(banner.heightForWidth(520), 48);

    QString longText;
    for (int i = 0; i < 60; ++i) longText += QStringLiteral("Wort%1 ").arg(i);
    banner.setMessage(longText.toStdString());
    const QStringList lines = banner.messageLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Wort0 Wort1")));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_FALSE(lines[1].contains(QStringLiteral("Wort59")));
    EXPECT_GE(banner.heightForWidth(520), 48);

    // A line break in the message is a break; of three short lines the second shows it goes on.
    banner.setMessage("eins\nzwei\ndrei");
    EXPECT_EQ(banner.messageLines(), (QStringList{QStringLiteral("eins"), QStringLiteral("zwei") + QChar(0x2026)}));

    // A larger inherited font (the symbol's) makes the banner grow past 48.
    QFont large = banner.font();
    large.setPixelSize(60);
    banner.setFont(large);
    EXPECT_GT(banner.heightForWidth(520), 48);
}

// What the two lines cut off is one hover or one click away: the tooltip and the window of "Alles
// anzeigen" hold the whole message as plain text. A message that fits has neither.
TEST(ScopeBanner, AMessageCutOffIsWholeInItsTooltipAndBehindAllesAnzeigen) {
    ScopeBanner banner(ScopeBannerKind::scopeNotice);
    banner.resize(520, 48);
    banner.setMessage("kurz");
    EXPECT_FALSE(banner.isMessageCut(520));
    EXPECT_FALSE(banner.detailsButton()->isVisibleTo(&banner));
    EXPECT_EQ(banner.toolTip(), QString());

    banner.setMessage("eins\nzwei\ndrei <b>vier</b> & [*]");
    const QString whole = banner.shownMessage();
    EXPECT_TRUE(banner.isMessageCut(520));
    EXPECT_TRUE(banner.detailsButton()->isVisibleTo(&banner));
    EXPECT_EQ(banner.toolTip(), plainToolTip(whole));
    // The lines leave room for the button beside "Ausblenden".
    EXPECT_LE(banner.detailsButton()->geometry().right(), banner.dismissButton()->geometry().left());
    banner.show();
    QTest::mouseClick(banner.detailsButton(), Qt::LeftButton);
    ASSERT_NE(banner.detailsWindow(), nullptr);
    const auto* text = banner.detailsWindow()->findChild<QPlainTextEdit*>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), whole);

    // A new message that fits: no button, no tooltip, and the old message's window is gone.
    banner.setMessage("kurz");
    EXPECT_FALSE(banner.detailsButton()->isVisibleTo(&banner));
    EXPECT_EQ(banner.toolTip(), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return banner.detailsWindow() == nullptr; }));
}

TEST(ScopeBanner, AusblendenAsksToDismiss) {
    ScopeBanner banner(ScopeBannerKind::scopeNotice);
    banner.setMessage("Hinweis");
    banner.resize(800, 48);
    banner.show();
    QSignalSpy dismissed(&banner, &ScopeBanner::dismissRequested);
    QTest::mouseClick(banner.dismissButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 1);
}

} // namespace
} // namespace quorvane::app
