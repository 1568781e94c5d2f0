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
        {"paragraph separator", "a\u2029b", "a[U+2029]b"},
        {"C1 controls", "a\u0085b\u009Bc\u0080", "a[U+0085]b[U+009B]c[U+0080]"},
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

struct TextCase {
    const char* label;
    std::string raw;
    std::string line;
    std::string message;
    std::string fileContent;
};

TEST(ShownText, LinesMessagesAndFileTextMarkControlsAndKeepWhatTheyOwn) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    const TextCase cases[] = {
        {"plain", "Exakte Kopien von a.txt prüfen", "Exakte Kopien von a.txt prüfen", "Exakte Kopien von a.txt prüfen",
         "Exakte Kopien von a.txt prüfen"},
        {"override in a title", "Exakte Kopien von bericht\u202Efdp.exe prüfen",
         "Exakte Kopien von bericht[U+202E]fdp.exe prüfen", "Exakte Kopien von bericht[U+202E]fdp.exe prüfen",
         "Exakte Kopien von bericht[U+202E]fdp.exe prüfen"},
        {"line breaks", "a\nb\r\nc\u2029d\u2028e", "a[U+000A]b[U+000D][U+000A]c[U+2029]d[U+2028]e",
         "a\nb[U+000D]\nc[U+2029]d[U+2028]e", "a\nb\r\nc[U+2029]d[U+2028]e"},
        {"tab and C0/C1 controls", "a\tb\x1B[0mc\u0085", "a[U+0009]b[U+001B][0mc[U+0085]",
         "a[U+0009]b[U+001B][0mc[U+0085]", "a\tb[U+001B][0mc[U+0085]"},
        // The isolation shownName gives a right-to-left name is kept: showing a shown text again
        // changes nothing.
        {"a shown name", "von " + shownName(hebrew + " 12") + " prüfen",
         "von " + kFSI + hebrew + " 12" + kPDI + " prüfen", "von " + kFSI + hebrew + " 12" + kPDI + " prüfen",
         "von [U+2068]" + hebrew + " 12[U+2069] prüfen"},
        // An isolate no name makes is marked: one that is left open, holds a control, or holds
        // nothing right-to-left.
        {"an open isolate", "a" + kFSI + hebrew + " b", "a[U+2068]" + hebrew + " b", "a[U+2068]" + hebrew + " b",
         "a[U+2068]" + hebrew + " b"},
        {"an isolate holding a control", kFSI + hebrew + "\u202E" + kPDI, "[U+2068]" + hebrew + "[U+202E][U+2069]",
         "[U+2068]" + hebrew + "[U+202E][U+2069]", "[U+2068]" + hebrew + "[U+202E][U+2069]"},
        {"an isolate of left-to-right text", kFSI + "abc" + kPDI, "[U+2068]abc[U+2069]", "[U+2068]abc[U+2069]",
         "[U+2068]abc[U+2069]"},
        {"other isolates", "\u2066" + hebrew + kPDI, "[U+2066]" + hebrew + "[U+2069]", "[U+2066]" + hebrew + "[U+2069]",
         "[U+2066]" + hebrew + "[U+2069]"},
        {"invalid UTF-8 kept",
         "a\xFF"
         "b",
         "a\xFF"
         "b",
         "a\xFF"
         "b",
         "a\xFF"
         "b"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(shownLine(c.raw), c.line) << c.label;
        EXPECT_EQ(shownMessage(c.raw), c.message) << c.label;
        EXPECT_EQ(shownFileContent(c.raw), c.fileContent) << c.label;
        EXPECT_EQ(shownLine(shownLine(c.raw)), c.line) << c.label;
        EXPECT_EQ(shownMessage(shownMessage(c.raw)), c.message) << c.label;
    }
    // Paths and names shown through the helper come through a line unchanged.
    for (const std::string& path : {"/home/u/" + hebrew + "/\u202Egpj.exe", std::string("a\nb/c")}) {
        EXPECT_EQ(shownLine(shownPath(path)), shownPath(path)) << path;
        EXPECT_EQ(shownMessage("„" + shownPath(path) + "“\nzweite Zeile"), "„" + shownPath(path) + "“\nzweite Zeile");
    }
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

TEST(ShownText, WindowTitlesNeverHideAPartAsTheModifiedPlaceholder) {
    EXPECT_EQ(windowTitleText(QStringLiteral("a[*]b")), QStringLiteral("a[*][*]b"));
    EXPECT_EQ(windowTitleText(QStringLiteral("Fotos")), QStringLiteral("Fotos"));
}

} // namespace
} // namespace quorvane::app
