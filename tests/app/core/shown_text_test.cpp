#include <gtest/gtest.h>

#include <string>

#include <QTextDocument>

#include "app/core/shown_text.h"

namespace quorvane::app {
namespace {

const std::string kFSI = "\u2068";
const std::string kPDI = "\u2069";

struct NameCase {
    const char* label;
    std::string raw;
    std::string shown;
};

TEST(ShownText, NamesShowControlsAsMarksAndIsolateOnlyWhatCanReorder) {
    const NameCase cases[] = {
        {"plain", "Fotos", "Fotos"},
        {"umlauts stay as they are", "Übersicht ä.txt", "Übersicht ä.txt"},
        {"markup is only text here", "<img src=\"zero\">", "<img src=\"zero\">"},
        {"entity", "a&amp;b", "a&amp;b"},
        {"right-to-left override", "\u202Egpj.exe", "[U+202E]gpj.exe"},
        {"every direction control", "\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069",
         "[U+061C][U+200E][U+200F][U+202A][U+202B][U+202C][U+202D][U+202E][U+2066][U+2067][U+2068][U+2069]"},
        {"line breaks and other controls",
         "a\nb\tc\x7F"
         "d\u2028",
         "a[U+000A]b[U+0009]c[U+007F]d[U+2028]"},
        {"combining marks kept", "\u0301e\u0308.txt", "\u0301e\u0308.txt"},
        {"Hebrew isolated", "שלום.txt", kFSI + "שלום.txt" + kPDI},
        {"Arabic digits isolated", "file\u0663", kFSI + "file\u0663" + kPDI},
        {"marks and isolation together", "\u202Eשלום", kFSI + "[U+202E]שלום" + kPDI},
        {"invalid UTF-8 kept",
         "a\xFF"
         "b",
         "a\xFF"
         "b"},
        {"empty", "", ""},
    };
    for (const NameCase& c : cases) EXPECT_EQ(shownName(c.raw), c.shown) << c.label;
}

TEST(ShownText, PathsIsolateEachComponentAndKeepSeparators) {
    EXPECT_EQ(shownPath("/home/u/x.txt"), "/home/u/x.txt");
    EXPECT_EQ(shownPath("~/a/שלום/\u202Egpj.exe"), "~/a/" + kFSI + "שלום" + kPDI + "/[U+202E]gpj.exe");
    EXPECT_EQ(shownPath("tree/<img src=\"/dev/zero\">/f.bin"), "tree/<img src=\"/dev/zero\">/f.bin");
    EXPECT_EQ(shownPath("a//"), "a//");
}

TEST(ShownText, ToolTipsRenderAsTheVeryPlainText) {
    const QString texts[] = {
        QStringLiteral("<img src=\"/dev/zero\">"),
        QStringLiteral("<b>x</b> &amp; \"q\""),
        QStringLiteral("zwei  Leerzeichen\nzweite Zeile\n\nnach Leerzeile"),
        QString::fromUtf8("\u2068שלום\u2069 · 12 MB"),
    };
    for (const QString& text : texts) {
        const QString tip = plainToolTip(text);
        // QToolTip takes it as rich text (so a plain '<' cannot start a tag) ...
        EXPECT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
        EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
        EXPECT_FALSE(tip.contains(QStringLiteral("<b>"))) << tip.toStdString();
        // ... and renders exactly the text.
        QTextDocument document;
        document.setHtml(tip);
        EXPECT_EQ(document.toPlainText(), text);
    }
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

TEST(ShownText, MenuEntriesNeverMakeMnemonics) {
    EXPECT_EQ(menuEntryText(QStringLiteral("A&B && C&")), QStringLiteral("A&&B &&&& C&&"));
    EXPECT_EQ(menuEntryText(QStringLiteral("Fotos")), QStringLiteral("Fotos"));
}

} // namespace
} // namespace quorvane::app
