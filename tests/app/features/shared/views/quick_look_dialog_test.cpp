/*
 * Tests the preview dialog, which sorts a path into image, text or a short summary by what it
 * finds there, and the state object that holds the current preview. The dialog tests write an item
 * into a temporary tree, construct a dialog on it and read the result straight away, so the
 * content has to be settled by the end of the constructor. The state tests follow one preview
 * through being shown, replaced and closed, and count the path signals along the way.
 */
#include <gtest/gtest.h>

#include <string>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QWidget>

#include "app/features/shared/views/quick_look_dialog.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// Encodes into memory through a buffer, which must be open for writing before save(). PNG is
// lossless, so the tests can expect exact pixel colours after decoding.
std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(QuickLookDialog, AnImageIsDecidedByItsContentAndShownWhole) {
    quorvane::test::TempTree tree;
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(200, 10, 10));
    // The name says text; the bytes say image.
    const std::string path = tree.write("bild.txt", pngBytes(red));
    QuickLookDialog dialog(path);
    ASSERT_EQ(dialog.content(), QuickLookDialog::Content::image);
    EXPECT_EQ(dialog.image().size(), QSize(40, 30));
    EXPECT_EQ(dialog.image().pixelColor(5, 5), QColor(200, 10, 10));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("bild.txt"));
}

TEST(QuickLookDialog, ATextFileShowsItsFirstBytesReadOnly) {
    quorvane::test::TempTree tree;
    QuickLookDialog small(tree.write("notiz", "Grüße\nZeile zwei\n"));
    ASSERT_EQ(small.content(), QuickLookDialog::Content::text);
    EXPECT_EQ(small.text(), QStringLiteral("Grüße\nZeile zwei\n"));
    auto* view = small.findChild<QPlainTextEdit*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->toPlainText(), small.text());

    // 64 KiB are read; an "ä" cut in half at that edge is dropped, not taken for binary.
    std::string large(QuickLookDialog::kTextBytes - 1, 'a');
    large += "ä";
    // More data follows, so the limit falls in the middle of the file and not at its end.
    large += std::string(1000, 'b');
    QuickLookDialog big(tree.write("gross.log", large));
    ASSERT_EQ(big.content(), QuickLookDialog::Content::text);
    EXPECT_EQ(big.text(), QString(QuickLookDialog::kTextBytes - 1, u'a'));
}

TEST(QuickLookDialog, OtherItemsGetNameSizeAndDate) {
    quorvane::test::TempTree tree;
    const double when = 1'700'000'000;
    // Formatted in local time, so the expected text follows the time zone of the machine that runs
    // the test.
    const std::string expectedDate =
        QDateTime::fromSecsSinceEpoch(1'700'000'000).toString(QStringLiteral("dd.MM.yyyy, HH:mm")).toStdString();
    struct Case {
        std::string name;
        std::string contents;
    };
    // Each case is kept from being text in a different way: a zero byte, Latin-1 bytes that are
    // not valid UTF-8, and no content at all. The explicit length 4 keeps the zero byte in the
    // string. The literal is split before "e" because the hex escape would otherwise swallow that
    // letter.
    for (const Case& c : {Case{"daten.bin", std::string("\x01\x02\0\x03", 4) + std::string(1500, 'x')},
                          Case{"latin1.txt", std::string("Gr\xFC\xDF"
                                                         "e")},
                          Case{"leer.txt", ""}}) {
        tree.write(c.name, c.contents);
        // Has to come after the write, which would set the modification time to now.
        tree.setModificationTime(c.name, when);
        QuickLookDialog dialog(tree.path(c.name));
        ASSERT_EQ(dialog.content(), QuickLookDialog::Content::summary) << c.name;
        // The first case has 4 + 1500 = 1504 bytes, shown as 1,5 KB. The Latin-1 word has 5 bytes.
        const QString size = c.contents.size() == 1504 ? QStringLiteral("1,5 KB")
                             : c.contents.empty()      ? QStringLiteral("0,0 B")
                                                       : QStringLiteral("5,0 B");
        EXPECT_EQ(dialog.summary(),
                  (QStringList{QString::fromStdString("Name: " + c.name), QStringLiteral("Größe: ") + size,
                               QString::fromStdString("Geändert: " + expectedDate)}))
            << dialog.summary().join(QStringLiteral(" | ")).toStdString();
    }

    // A folder, a link and a FIFO are described, never read (a FIFO would block).
    tree.mkdir("ordner");
    // The target is a regular file, so following the link would add a size line and break the
    // count of two below.
    tree.symlink("verweis", "daten.bin");
    tree.fifo("rohr");
    for (const char* name : {"ordner", "verweis", "rohr"}) {
        QuickLookDialog dialog(tree.path(name));
        ASSERT_EQ(dialog.content(), QuickLookDialog::Content::summary) << name;
        ASSERT_EQ(dialog.summary().size(), 2) << dialog.summary().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(dialog.summary()[0], QStringLiteral("Name: ") + QString::fromUtf8(name));
        EXPECT_TRUE(dialog.summary()[1].startsWith(QStringLiteral("Geändert: ")));
    }
}

TEST(QuickLookDialog, AMissingFileSaysSo) {
    quorvane::test::TempTree tree;
    QuickLookDialog dialog(tree.path("weg.png"));
    ASSERT_EQ(dialog.content(), QuickLookDialog::Content::summary);
    EXPECT_EQ(dialog.summary(),
              (QStringList{QStringLiteral("Das Objekt ist nicht mehr vorhanden."), QStringLiteral("Name: weg.png")}));
    // Here the parent folder is missing as well, and the message must be the same.
    QuickLookDialog below(tree.path("weg/unter.txt"));
    EXPECT_EQ(below.summary().value(0), QStringLiteral("Das Objekt ist nicht mehr vorhanden."));
}

TEST(QuickLookDialog, AnImageTooLargeForTheLimitIsRefusedBeforeDecoding) {
    quorvane::test::TempTree tree;
    // A header for 30,000 × 30,000 pixels (3.6 GB decoded) over a few bytes of data.
    const std::string path = tree.write("riesig.ppm", "P6\n30000 30000\n255\n" + std::string(64, '\x7f'));
    QuickLookDialog dialog(path);
    ASSERT_EQ(dialog.content(), QuickLookDialog::Content::summary);
    EXPECT_EQ(dialog.summary().value(0), QStringLiteral("Das Bild ist zu groß für die Vorschau."));
    EXPECT_TRUE(dialog.image().isNull());

    // A header that fits the limit over data that is cut short: no picture, no crash.
    QImage blue(64, 64, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const std::string png = pngBytes(blue);
    // The PNG signature takes 8 bytes and the header chunk 25, so 40 bytes keep the image size
    // readable and leave 7 bytes of the next chunk.
    QuickLookDialog cut(tree.write("kaputt.png", png.substr(0, 40)));
    EXPECT_NE(cut.content(), QuickLookDialog::Content::image);
}

TEST(QuickLookState, ClosingThePreviewClearsThePath) {
    quorvane::test::TempTree tree;
    const std::string first = tree.write("a.txt", "eins");
    const std::string second = tree.write("b.txt", "zwei");
    QWidget owner;
    QuickLookState state(&owner);
    QSignalSpy changed(&state, &QuickLookState::pathChanged);
    EXPECT_EQ(state.path(), std::nullopt);

    state.show(first);
    EXPECT_EQ(state.path(), first);
    const QuickLookDialog* shown = state.dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(shown->isModal());

    // A second preview replaces the first.
    state.show(second);
    EXPECT_EQ(state.path(), second);
    const QuickLookDialog* replaced = state.dialog();
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->path(), second);
    // Checked right after the replacement: a first dialog still attached to the owner would make
    // this 2.
    EXPECT_EQ(owner.findChildren<QuickLookDialog*>().size(), 1);

    state.dialog()->close();
    EXPECT_EQ(state.path(), std::nullopt);
    EXPECT_EQ(state.dialog(), nullptr);
    // Two calls to show() and one close make three signals. Replacing a preview therefore counts
    // once, without an extra signal for an empty path in between.
    EXPECT_EQ(changed.count(), 3);

    state.show(first);
    // Closing through the state must have the same effect as closing the dialog itself: one signal
    // and an empty path.
    state.close();
    EXPECT_EQ(state.path(), std::nullopt);
    EXPECT_EQ(changed.count(), 5);
}

} // namespace
} // namespace quorvane::app
