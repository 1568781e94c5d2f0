#include "app/core/shown_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "engine/support/unicode.h"
#include "engine/text/shown_text.h"

namespace quorvane::app {

namespace {

constexpr std::string_view kFirstStrongIsolate = "\u2068";

using text::decodedCodePoint;

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kTextPresentation = 0xFE0E;
constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr char32_t kCombiningKeycap = 0x20E3;
constexpr char32_t kWavingBlackFlag = 0x1F3F4;
constexpr char32_t kCancelTag = 0xE007F;

// The characters an emoji sequence is built on (Extended_Pictographic, to the block).
bool isPictographic(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
        {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x231A, 0x231B},   {0x2328, 0x2328},
        {0x2388, 0x2388},   {0x23CF, 0x23CF},   {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},
        {0x25AA, 0x25AB},   {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x27BF},
        {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
        {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F000, 0x1F0FF},
        {0x1F10D, 0x1F10F}, {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F18E, 0x1F18E},
        {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
        {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA}, {0x1F400, 0x1F53D}, {0x1F546, 0x1F64F},
        {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F}, {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F}, {0x1F848, 0x1F84F},
        {0x1F85A, 0x1F85F}, {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
        {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
    };
    if (c < 0xA9) return false;
    const auto* range = std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                                         [](char32_t value, const Range& r) { return value < r.first; });
    return range != std::begin(kRanges) && c <= (range - 1)->last;
}

bool isEmojiModifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool isKeycapBase(char32_t c) { return (c >= '0' && c <= '9') || c == '#' || c == '*'; }
bool isVirama(char32_t c) { return c != 0 && QChar::combiningClass(c) == 9; }
bool isLetter(char32_t c) { return c != 0 && QChar::isLetter(c); }
bool isCombiningMark(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}
bool joinsFollowing(QChar::JoiningType type) {
    return type == QChar::Joining_Dual || type == QChar::Joining_Left || type == QChar::Joining_Causing;
}
bool joinsPreceding(QChar::JoiningType type) {
    return type == QChar::Joining_Dual || type == QChar::Joining_Right || type == QChar::Joining_Causing;
}

// Decides, character by character from the start of a text, which characters show as their mark:
// the controls and invisible characters always, the characters of `isMarkedOutsideSequences`
// unless the characters beside them make them part of what is drawn. Whatever shows as a mark
// breaks every sequence around it, so the decision for a shown text is the decision for its source.
class MarkScan {
public:
    explicit MarkScan(std::string_view text) : m_text(text) {}

    // Whether the character `c` of `length` bytes at `at` shows as its mark; called for every
    // character in order.
    bool marks(std::size_t at, char32_t c, std::size_t length) {
        if (c >= 0x20 && c < 0x7F) { // printable ASCII: shown as itself, part of no sequence
            m_previous = c;
            m_inEmoji = false;
            m_joining = QChar::Joining_None;
            return false;
        }
        const char32_t previous = m_previous;
        const bool marked = isShownAsMark(c) || (isMarkedOutsideSequences(c) && !continuesSequence(at, c, length));
        m_previous = marked ? 0 : c;
        if (marked) {
            m_inEmoji = false;
            m_joining = QChar::Joining_None;
            return true;
        }
        if (isPictographic(c)) {
            m_inEmoji = true;
            if (c == kWavingBlackFlag) m_flagTagsEnd = subdivisionTagsEnd(at + length);
        } else if (c == kEmojiPresentation || isEmojiModifier(c) || (c >= 0xE0020 && c <= kCancelTag)) {
            m_inEmoji = m_inEmoji && (c != kEmojiPresentation || isPictographic(previous));
        } else {
            m_inEmoji = false;
        }
        if (QChar::category(c) == QChar::Other_Format)
            m_joining = QChar::Joining_None;
        else if (!isCombiningMark(c))
            m_joining = QChar::joiningType(c);
        return false;
    }
    // Bytes that are no UTF-8, or a name's isolate kept whole, stand between the characters.
    void breakSequences() {
        m_previous = 0;
        m_inEmoji = false;
        m_joining = QChar::Joining_None;
    }

private:
    char32_t codePointAt(std::size_t at) const {
        if (at >= m_text.size()) return 0;
        const auto [codePoint, length] = decodedCodePoint(m_text, at);
        return length == 0 ? 0 : codePoint;
    }

    // The joining type of the first character from `at` on that is not a combining mark.
    QChar::JoiningType joiningFrom(std::size_t at) const {
        while (at < m_text.size()) {
            const auto [codePoint, length] = decodedCodePoint(m_text, at);
            if (length == 0) return QChar::Joining_None;
            if (!isCombiningMark(codePoint)) {
                return QChar::category(codePoint) == QChar::Other_Format ? QChar::Joining_None
                                                                         : QChar::joiningType(codePoint);
            }
            at += length;
        }
        return QChar::Joining_None;
    }

    // Where the tags after a black flag end when they spell one of the subdivision flags that are
    // drawn (England, Scotland, Wales) and close with the cancel tag; `at` when they do not.
    std::size_t subdivisionTagsEnd(std::size_t at) const {
        std::string spelled;
        std::size_t next = at;
        while (spelled.size() <= 5) {
            const char32_t c = codePointAt(next);
            if (c == kCancelTag) {
                const bool drawn = spelled == "gbeng" || spelled == "gbsct" || spelled == "gbwls";
                return drawn ? next + 4 : at;
            }
            if (c < 0xE0020 || c > 0xE007E) return at;
            spelled.push_back(static_cast<char>(c - 0xE0000));
            next += 4;
        }
        return at;
    }

    bool continuesSequence(std::size_t at, char32_t c, std::size_t length) const {
        const char32_t previous = m_previous;
        const std::size_t after = at + length;
        if (c == kZeroWidthJoiner) {
            const char32_t next = codePointAt(after);
            return (m_inEmoji && isPictographic(next)) || (isVirama(previous) && isLetter(next));
        }
        if (c == kZeroWidthNonJoiner) {
            if (isVirama(previous) && isLetter(codePointAt(after))) return true;
            // Between two letters that would join, it shows as the gap it makes.
            return joinsFollowing(m_joining) && joinsPreceding(joiningFrom(after));
        }
        if (c == kEmojiPresentation || c == kTextPresentation) {
            if (isPictographic(previous)) return true;
            return c == kEmojiPresentation && isKeycapBase(previous) && codePointAt(after) == kCombiningKeycap;
        }
        if ((c >= 0xFE00 && c <= 0xFE0D) || (c >= 0xE0100 && c <= 0xE01EF))
            return previous != 0 && QChar::script(previous) == QChar::Script_Han;
        if ((c >= 0x180B && c <= 0x180D) || c == 0x180F)
            return previous != 0 && QChar::script(previous) == QChar::Script_Mongolian;
        // A tag character.
        return at < m_flagTagsEnd;
    }

    std::string_view m_text;
    // The character before, 0 when it showed as a mark or there is none.
    char32_t m_previous = 0;
    // The character before belongs to an emoji that a zero-width joiner may extend.
    bool m_inEmoji = false;
    // How the last character that is not a combining mark joins (none for a mark or a format character).
    QChar::JoiningType m_joining = QChar::Joining_None;
    // The tags before this offset spell the subdivision of the flag they follow.
    std::size_t m_flagTagsEnd = 0;
};

// The characters a text keeps although a name shows them by their mark.
enum class KeptControls {
    none,
    // An isolate as `shownName` makes it: FSI, then text holding no control and a right-to-left
    // character, then PDI.
    nameIsolates,
    // Those, and line feeds.
    nameIsolatesAndLineFeeds,
    // Tabs and line ends.
    layout,
};

// The length of the isolate `shownName` makes starting at the FSI at `at`, 0 when none starts there.
// The scan stops at the first control, so each character is looked at at most twice in all.
std::size_t nameIsolateAt(std::string_view s, std::size_t at) {
    std::size_t next = at + kFirstStrongIsolate.size();
    bool rightToLeft = false;
    // What the name showed is judged as shownName judged it: from the isolate's start.
    MarkScan scan(s);
    while (next < s.size()) {
        const auto [codePoint, length] = decodedCodePoint(s, next);
        if (length == 0) { // invalid UTF-8 is kept in a name as it is
            ++next;
            scan.breakSequences();
            continue;
        }
        if (codePoint == 0x2069) return rightToLeft ? next + length - at : 0;
        if (scan.marks(next, codePoint, length)) return 0;
        // Judged as the shared isolation judged it, so an isolate the engine made is always kept.
        if (unicode::isRightToLeftOrArabicDigit(static_cast<std::int32_t>(codePoint))) rightToLeft = true;
        next += length;
    }
    return 0;
}

std::string markedExcept(std::string_view text, KeptControls kept) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    MarkScan scan(text);
    while (at < text.size()) {
        const auto [codePoint, length] = decodedCodePoint(text, at);
        if (length == 0) {
            out.push_back(text[at++]);
            scan.breakSequences();
            continue;
        }
        std::size_t keep = scan.marks(at, codePoint, length) ? 0 : length;
        switch (kept) {
        case KeptControls::none:
            break;
        case KeptControls::nameIsolatesAndLineFeeds:
            if (codePoint == '\n') keep = length;
            [[fallthrough]];
        case KeptControls::nameIsolates:
            if (codePoint == 0x2068) keep = nameIsolateAt(text, at);
            break;
        case KeptControls::layout:
            if (codePoint == '\t' || codePoint == '\n' || codePoint == '\r') keep = length;
            break;
        }
        if (keep == 0) {
            out += visibleControlMark(codePoint);
            at += length;
        } else {
            out.append(text.substr(at, keep));
            if (keep > length) scan.breakSequences(); // a name's isolate, kept whole
            at += keep;
        }
    }
    return out;
}

} // namespace

std::string markedControls(std::string_view text) { return markedExcept(text, KeptControls::none); }

std::string shownName(std::string_view name) { return text::isolatedWhereRightToLeft(markedControls(name)); }

std::string shownPath(std::string_view path) { return text::shownPathWith(path, &shownName); }

std::string shownLine(std::string_view text) { return markedExcept(text, KeptControls::nameIsolates); }

std::string shownMessage(std::string_view text) { return markedExcept(text, KeptControls::nameIsolatesAndLineFeeds); }

std::string shownFileContent(std::string_view text) { return markedExcept(text, KeptControls::layout); }

QString shownNameText(std::string_view name) { return QString::fromStdString(shownName(name)); }

QString shownPathText(std::string_view path) { return QString::fromStdString(shownPath(path)); }

QString shownLineText(std::string_view text) { return QString::fromStdString(shownLine(text)); }

QString shownMessageText(std::string_view text) { return QString::fromStdString(shownMessage(text)); }

QString shownFileContentText(std::string_view text) { return QString::fromStdString(shownFileContent(text)); }

QString plainToolTip(const QString& plain) {
    if (plain.isEmpty()) return {};
    // A paragraph opening the text makes QToolTip take it as rich text; its content is escaped, so
    // nothing in the name is read as a tag, and "pre" keeps spaces and line breaks as written and wraps
    // no line, as a plain tooltip shows it (a wrapped path is cut at any slash).
    return QStringLiteral("<p style=\"white-space:pre\">") + plain.toHtmlEscaped() + QStringLiteral("</p>");
}

QString menuEntryText(const QString& plain) {
    QString out = plain;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

QString windowTitleText(const QString& plain) {
    QString out = plain;
    out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return out;
}

} // namespace quorvane::app
