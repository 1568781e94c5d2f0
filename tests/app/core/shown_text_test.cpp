/*
 * Checks the helpers that turn raw names and texts into what the window shows: control and
 * invisible characters become [U+XXXX] marks, and names with right-to-left characters get an
 * isolate around them. Tables of raw and expected strings run through the name, path, line,
 * message and file-content helpers, and results are fed back in to show that a second pass changes
 * nothing. Another test compares these helpers with the engine's, because a text marked there is
 * shown again here. The last tests cover tooltips, menu entries and window titles, where Qt would
 * read some plain characters as markup or placeholders.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <QTextDocument>

#include "app/core/shown_text.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/support/platform_error.h"
#include "engine/text/shown_text.h"

namespace quorvane::app {
namespace {

// First strong isolate: the text up to the matching PDI takes its direction from its own first
// strong character and cannot reorder what stands around it.
const std::string kFSI = "\u2068";
// Pop directional isolate, which closes what kFSI opens. Neither can be seen in a failure message,
// so compare the bytes when only these differ.
const std::string kPDI = "\u2069";

struct NameCase {
    const char* label;
    std::string raw;
    std::string shown;
};

TEST(ShownText, NamesShowControlsAsMarksAndIsolateOnlyWhatCanReorder) {
    // Some literals are split after \x7F or \xFF because a hex escape takes in every hex digit
    // that follows: "\x7Fd" would be read as a single escape.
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

// Each component is shown like a name of its own and the slashes stay outside the isolates, so a
// right-to-left folder cannot change places with its neighbours.
TEST(ShownText, PathsIsolateEachComponentAndKeepSeparators) {
    EXPECT_EQ(shownPath("/home/u/x.txt"), "/home/u/x.txt");
    EXPECT_EQ(shownPath("~/a/שלום/\u202Egpj.exe"), "~/a/" + kFSI + "שלום" + kPDI + "/[U+202E]gpj.exe");
    // Markup passes through as it is; keeping it from acting as a tag in a tooltip is
    // plainToolTip's work.
    EXPECT_EQ(shownPath("tree/<img src=\"/dev/zero\">/f.bin"), "tree/<img src=\"/dev/zero\">/f.bin");
    // Empty components keep their separators and gain no empty isolate.
    EXPECT_EQ(shownPath("a//"), "a//");
}

// One raw text and what three helpers make of it. They differ in the breaks and tabs that belong
// to the kind of text.
struct TextCase {
    const char* label;
    std::string raw;
    // From shownLine, which owns no break at all: \n, \r and tab are all marked.
    std::string line;
    // From shownMessage, which keeps \n but marks tab and \r, so "b\r\nc" becomes "b[U+000D]\nc".
    std::string message;
    // From shownFileContent, which keeps \n, tab and the \r of a \r\n pair. U+2028 and U+2029 are
    // marked even here.
    std::string fileContent;
};

// An isolate survives shownLine and shownMessage only in the form shownName writes: closed, with
// right-to-left text and no control inside. shownFileContent makes no such exception and marks the
// FSI and PDI of a shown name too.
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
        // Marks are plain ASCII, so a second pass finds nothing in them to mark; the isolates that
        // the first pass kept must be recognised again.
        EXPECT_EQ(shownLine(shownLine(c.raw)), c.line) << c.label;
        EXPECT_EQ(shownMessage(shownMessage(c.raw)), c.message) << c.label;
    }
    // Paths and names shown through the helper come through a line unchanged.
    for (const std::string& path : {"/home/u/" + hebrew + "/\u202Egpj.exe", std::string("a\nb/c")}) {
        EXPECT_EQ(shownLine(shownPath(path)), shownPath(path)) << path;
        // The \n after the quoted path is the message's own and stays, while the one inside
        // "a\nb/c" has already become [U+000A] in shownPath.
        EXPECT_EQ(shownMessage("„" + shownPath(path) + "“\nzweite Zeile"), "„" + shownPath(path) + "“\nzweite Zeile");
    }
}

// A character in its surroundings. One expected text serves every helper because no row holds a
// break or a tab, on which they would differ.
struct InvisibleCase {
    const char* label;
    std::string raw;
    // What every helper shows of it (a name is isolated besides when it reads right to left).
    std::string shown;
    // Set for the rows with Arabic letters. The name and path helpers wrap these in FSI and PDI;
    // the line, message and file helpers add nothing.
    bool rightToLeft = false;
};

// Characters drawn as nothing are shown by their marks like controls, so that two names that differ
// only in them never look alike; where such a character is part of what is drawn (an emoji sequence,
// a variant of an ideograph, a join a script shows) it is kept and the text is drawn as it is.
TEST(ShownText, InvisibleCharactersShowAsMarksUnlessTheyArePartOfWhatIsDrawn) {
    // Ba joins the letters on both sides, alef only the one before it. A non-joiner therefore
    // changes the drawing after ba but not after alef, where it is marked.
    const std::string arabicBa = "\u0628";
    const std::string alef = "\u0627";
    // The virama ties ka to the next consonant. A joiner after it asks for the half form and a
    // non-joiner for a visible virama, so both are part of what is drawn.
    const std::string devanagariKa = "\u0915\u094D"; // ka and virama
    const std::string devanagariSsa = "\u0937";
    const std::string blackFlag = "\U0001F3F4";
    // The tag letters g, b, s, c, t and the closing U+E007F, which after a black flag draw the
    // flag of Scotland. The marked rows break this in two ways: x, x spells no flag, and g, b, e,
    // n, g lacks the closing tag.
    const std::string scotlandTags = "\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
    const InvisibleCase cases[] = {
        // Marked: the same name without them would look the same.
        {"zero-width space", "report\u200B.pdf", "report[U+200B].pdf"},
        {"zero-width non-joiner between Latin letters", "re\u200Cport", "re[U+200C]port"},
        {"zero-width joiner between Latin letters", "re\u200Dport", "re[U+200D]port"},
        {"word joiner and invisible operators", "a\u2060\u2061\u2062\u2063\u2064b",
         "a[U+2060][U+2061][U+2062][U+2063][U+2064]b"},
        {"deprecated format characters", "a\u2065\u206A\u206Fb", "a[U+2065][U+206A][U+206F]b"},
        {"byte order mark", "\uFEFFreport.pdf", "[U+FEFF]report.pdf"},
        {"soft hyphen", "Schiff\u00ADfahrt", "Schiff[U+00AD]fahrt"},
        {"combining grapheme joiner", "a\u034Fb", "a[U+034F]b"},
        {"Hangul fillers", "\u115F\u1160x\u3164\uFFA0", "[U+115F][U+1160]x[U+3164][U+FFA0]"},
        {"Mongolian vowel separator", "a\u180Eb", "a[U+180E]b"},
        {"Khmer inherent vowels", "a\u17B4\u17B5", "a[U+17B4][U+17B5]"},
        {"interlinear annotation", "a\uFFF9b\uFFFBc", "a[U+FFF9]b[U+FFFB]c"},
        {"shorthand and musical format controls", "a\U0001BCA0\U0001D173", "a[U+1BCA0][U+1D173]"},
        {"tag characters after a letter", "plan\U000E0041\U000E0042.pdf", "plan[U+E0041][U+E0042].pdf"},
        {"language tag", "\U000E0001x", "[U+E0001]x"},
        {"variation selectors after a Latin letter", "t\uFE0F\uFE0E\uFE00\U000E0100",
         "t[U+FE0F][U+FE0E][U+FE00][U+E0100]"},
        {"Mongolian variation selector after a Latin letter", "a\u180B", "a[U+180B]"},
        {"a digit's emoji selector without the keycap", "1\uFE0F.txt", "1[U+FE0F].txt"},
        {"a joiner opening or closing an emoji", "\u200D\U0001F600\u200D", "[U+200D]\U0001F600[U+200D]"},
        {"two joiners between emoji", "\U0001F600\u200D\u200D\U0001F600", "\U0001F600[U+200D][U+200D]\U0001F600"},
        {"a selector repeated", "\u2764\uFE0F\uFE0F", "\u2764\uFE0F[U+FE0F]"},
        {"a joiner after a marked character", "\U0001F600\u200B\u200D\U0001F600",
         "\U0001F600[U+200B][U+200D]\U0001F600"},
        {"a flag's tags that spell no drawn flag", blackFlag + "\U000E0078\U000E0078\U000E007F",
         blackFlag + "[U+E0078][U+E0078][U+E007F]"},
        {"a flag's tags left open", blackFlag + "\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067",
         blackFlag + "[U+E0067][U+E0062][U+E0065][U+E006E][U+E0067]"},
        {"a non-joiner after a letter that joins nothing after it", alef + "\u200C" + arabicBa,
         alef + "[U+200C]" + arabicBa, true},
        {"a non-joiner after a mark", arabicBa + "\u200B\u200C" + arabicBa, arabicBa + "[U+200B][U+200C]" + arabicBa,
         true},
        // Kept: part of what is drawn.
        {"family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"rainbow flag", "\U0001F3F3\uFE0F\u200D\U0001F308.png", "\U0001F3F3\uFE0F\u200D\U0001F308.png"},
        {"heart on fire", "\u2764\uFE0F\u200D\U0001F525", "\u2764\uFE0F\u200D\U0001F525"},
        {"skin tone in a sequence", "\U0001F469\U0001F3FD\u200D\U0001F4BB", "\U0001F469\U0001F3FD\u200D\U0001F4BB"},
        {"subdivision flag", "Urlaub " + blackFlag + scotlandTags, "Urlaub " + blackFlag + scotlandTags},
        {"keycap", "#\uFE0F\u20E3 1\uFE0F\u20E3", "#\uFE0F\u20E3 1\uFE0F\u20E3"},
        {"text presentation", "\u263A\uFE0E.txt", "\u263A\uFE0E.txt"},
        {"ideographic variation", "\u845B\U000E0100\u8FBB\uFE00", "\u845B\U000E0100\u8FBB\uFE00"},
        {"Mongolian variation", "\u1820\u180B", "\u1820\u180B"},
        {"Indic half form and explicit virama",
         devanagariKa + "\u200D" + devanagariSsa + devanagariKa + "\u200C" + devanagariSsa,
         devanagariKa + "\u200D" + devanagariSsa + devanagariKa + "\u200C" + devanagariSsa},
        {"Persian non-joiner between joining letters", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
         "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", true},
    };
    for (const InvisibleCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = c.rightToLeft ? kFSI + c.shown + kPDI : c.shown;
        EXPECT_EQ(markedControls(c.raw), c.shown);
        EXPECT_EQ(shownName(c.raw), name);
        // Only the middle component may gain an isolate; "/home/u/" and "/x" stay outside it.
        EXPECT_EQ(shownPath("/home/u/" + c.raw + "/x"), "/home/u/" + name + "/x");
        EXPECT_EQ(shownLine(c.raw), c.shown);
        EXPECT_EQ(shownMessage(c.raw), c.shown);
        EXPECT_EQ(shownFileContent(c.raw), c.shown);
        EXPECT_EQ(shownNameText(c.raw), QString::fromStdString(name));
        // No raw text here holds a slash, so it is a path of one component and shows just like a
        // name.
        EXPECT_EQ(shownPathText(c.raw), QString::fromStdString(name));
        EXPECT_EQ(shownLineText(c.raw), QString::fromStdString(c.shown));
        EXPECT_EQ(shownMessageText(c.raw), QString::fromStdString(c.shown));
        EXPECT_EQ(shownFileContentText(c.raw), QString::fromStdString(c.shown));
        // A shown text shown again, and a shown name inside a line, stay as they are.
        EXPECT_EQ(shownLine(c.shown), c.shown);
        // In a right-to-left row the control inside the name is already an ASCII mark, so the
        // isolate around it counts as one that shownName made and is kept.
        EXPECT_EQ(shownLine("von " + shownName(c.raw) + " prüfen"), "von " + name + " prüfen");
        EXPECT_EQ(shownMessage("„" + shownPath(c.raw) + "“\nZeile"), "„" + name + "“\nZeile");
    }
    // Names that differ only in an invisible character never show alike.
    EXPECT_NE(shownName("report\u200B.pdf"), shownName("report.pdf"));
    // These two queries judge a code point without its neighbours. U+200B needs none to be marked;
    // U+200D does, so only the second query is true for it.
    EXPECT_TRUE(isShownAsMark(0x200B));
    EXPECT_FALSE(isShownAsMark(0x200D));
    EXPECT_TRUE(isMarkedOutsideSequences(0x200D));
}

// One marking rule: a name outside an emoji or script sequence shows alike through the engine and the
// window, and a text the engine made (a preparation's refusal, a journal's line) shows in the window
// as it is, the isolate of a right-to-left name included.
TEST(ShownText, TheEnginesTextsShowInTheWindowAsTheEngineMarkedThem) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    // Each of these must be marked between either stem and ".pdf". The joiners and variation
    // selectors belong here too, since neither stem's last letter forms a sequence with them.
    const std::string invisible[] = {
        "\u200B",     "\u2060",     "\u2062",     "\uFEFF", "\u00AD", "\u034F",     "\u115F",
        "\u3164",     "\uFFA0",     "\u180E",     "\u17B4", "\uFFF9", "\U0001BCA0", "\U0001D173",
        "\U000E0001", "\U000E0041", "\U000E007F", "\u200D", "\u200C", "\uFE0F",     "\U000E0100",
        "\u180B",     "\u200E",     "\u202E",     "\u2068", "\n",     "\x7F",       "\u0085",
    };
    for (const std::string& character : invisible) {
        // The Latin stem gives names without an isolate, the Hebrew one names with it, so both
        // forms are compared with the engine's.
        for (const std::string& stem : {std::string("report"), hebrew}) {
            const std::string name = stem + character + ".pdf";
            const std::string path = "/home/u/" + name;
            SCOPED_TRACE(text::visibleControlMark(text::decodedCodePoint(character, 0).first) + " after " + stem);
            EXPECT_EQ(shownName(name), text::shownName(name));
            EXPECT_EQ(shownPath(path), text::shownPath(path));
            // markedControls adds marks but no isolate, so one expectation fits both stems.
            EXPECT_EQ(markedControls(name),
                      stem + text::visibleControlMark(text::decodedCodePoint(character, 0).first) + ".pdf");

            const std::string refused =
                CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::pathUnavailable, path).what();
            // The error is built by hand, so nothing is removed from disk and the path need not
            // exist.
            const std::string journalLine = cleanupFailureText(PlatformError("remove", path, EACCES), &path);
            for (const std::string& engineText : {refused, journalLine}) {
                // Without this check the ones below would also pass for a text that left the path
                // out.
                EXPECT_NE(engineText.find(shownPath(path)), std::string::npos) << engineText;
                EXPECT_EQ(shownLine(engineText), engineText);
                EXPECT_EQ(shownMessage(engineText), engineText);
                // If shownLine did not recognise the engine's isolate, it would mark the opening
                // FSI, which stands right before the Hebrew stem.
                EXPECT_EQ(shownLine(engineText).find("[U+2068]" + hebrew), std::string::npos);
            }
        }
    }
}

TEST(ShownText, ToolTipsRenderAsTheVeryPlainText) {
    // Each text holds something that HTML would change or swallow: tags, an entity, doubled
    // spaces, line breaks with an empty line between, or isolates.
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
        // Qt's own parser reads the tip back. The "&amp;" of the second text must come out as
        // those five characters, not as a single "&".
        document.setHtml(tip);
        EXPECT_EQ(document.toPlainText(), text);
    }
    // An empty text must not turn into empty markup, because QToolTip shows no tip only when its
    // text is empty.
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

// Qt takes "&" in a menu text as the sign for a shortcut letter and draws "&&" as one "&". Each
// one is doubled on its own, so the "&&" of the input becomes four and is drawn as two.
TEST(ShownText, MenuEntriesNeverMakeMnemonics) {
    EXPECT_EQ(menuEntryText(QStringLiteral("A&B && C&")), QStringLiteral("A&&B &&&& C&&"));
    EXPECT_EQ(menuEntryText(QStringLiteral("Fotos")), QStringLiteral("Fotos"));
}

// Qt replaces "[*]" in a window title with the modified marker, or with nothing, and draws
// "[*][*]" as a literal "[*]". A file name holding it would otherwise lose that part.
TEST(ShownText, WindowTitlesNeverHideAPartAsTheModifiedPlaceholder) {
    EXPECT_EQ(windowTitleText(QStringLiteral("a[*]b")), QStringLiteral("a[*][*]b"));
    EXPECT_EQ(windowTitleText(QStringLiteral("Fotos")), QStringLiteral("Fotos"));
}

} // namespace
} // namespace quorvane::app
