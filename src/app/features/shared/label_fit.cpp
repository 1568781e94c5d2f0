#include "app/features/shared/label_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFontMetricsF>
#include <QTransform>

namespace quorvane::app {

namespace {

// Bisection steps for the widest box: a 1000-point range ends within a quarter point.
constexpr int kWidthSteps = 12;
// Rounding of measured widths must not push a box over its room's edge.
constexpr double kMeasureSlack = 0.5;

const QString kEllipsis = QStringLiteral("\u2026");

// The line cut at its end to the width; empty when the cut would keep too little of it.
QString cutLine(const QString& line, const QFontMetricsF& metrics, double width) {
    if (metrics.horizontalAdvance(line) <= width) return line;
    const QString cut = metrics.elidedText(line, Qt::ElideRight, width);
    // Qt hands back a text narrower than its ellipsis whole, even where it does not fit.
    if (cut.isEmpty() || metrics.horizontalAdvance(cut) > width) return {};
    const qsizetype kept = cut.size() - 1;
    if (kept < std::min<qsizetype>(LabelFit::kMinKeptCharacters, line.size())) return {};
    return cut;
}

} // namespace

QPolygonF PlacedLabel::outline() const {
    QTransform frame;
    frame.translate(origin.x(), origin.y());
    frame.rotate(rotationDegrees);
    // Four corners, not Qt's closed five: every edge of an outline must have a length.
    return frame.map(QPolygonF({box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()}));
}

namespace LabelFit {

double lineHeight(const QFont& font) { return QFontMetricsF(font).lineSpacing(); }

double textWidth(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

std::optional<QStringList> fitLines(const QStringList& lines, const QFont& font, double width, double height) {
    if (lines.isEmpty()) return std::nullopt;
    const QFontMetricsF metrics(font);
    const double line = metrics.lineSpacing();
    const auto room = static_cast<qsizetype>(std::floor(height / line + 1e-9));
    QStringList fitted;
    for (qsizetype i = 0; i < std::min(room, lines.size()); ++i) {
        const QString cut = cutLine(lines[i], metrics, width - kMeasureSlack);
        if (cut.isEmpty()) break;
        fitted.append(cut);
    }
    if (fitted.isEmpty()) return std::nullopt;
    return fitted;
}

std::optional<QStringList> wrapLines(const QString& text, const QFont& font, double width, double height) {
    const QFontMetricsF metrics(font);
    const auto room = static_cast<qsizetype>(std::floor(height / metrics.lineSpacing() + 1e-9));
    const double usable = width - kMeasureSlack;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    qsizetype next = 0;
    while (next < words.size() && lines.size() < room) {
        QString line = words[next++];
        while (next < words.size() && metrics.horizontalAdvance(line + QLatin1Char(' ') + words[next]) <= usable) {
            line += QLatin1Char(' ') + words[next++];
        }
        // The last line that fits takes the rest of the text, cut at its end.
        if (lines.size() + 1 == room && next < words.size()) {
            line += QLatin1Char(' ') + QStringList(words.mid(next)).join(QLatin1Char(' '));
            next = words.size();
        }
        const QString cut = cutLine(line, metrics, usable);
        if (cut.isEmpty()) break;
        lines.append(cut);
        // A cut line ends the label: nothing reads on after an ellipsis.
        if (cut != line) break;
    }
    if (lines.isEmpty()) return std::nullopt;
    return lines;
}

std::optional<PlacedLabel> fitCentred(const QStringList& lines, const QFont& font, QPointF centre, double maxWidth,
                                      const RoomTest& inside) {
    const QFontMetricsF metrics(font);
    const double line = metrics.lineSpacing();
    const auto box = [&](double width, double height) {
        return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
    };
    for (qsizetype count = lines.size(); count > 0; --count) {
        const double height = line * static_cast<double>(count);
        double wanted = 0;
        for (qsizetype i = 0; i < count; ++i) wanted = std::max(wanted, metrics.horizontalAdvance(lines[i]));
        wanted = std::min(wanted + kMeasureSlack, maxWidth);
        if (!(wanted > 0)) return std::nullopt;
        double width = 0;
        if (inside(box(wanted, height))) {
            width = wanted;
        } else {
            // The widest box the room holds: rooms are convex enough that a narrower box centred on
            // the same point fits whenever a wider one does.
            double low = 0;
            double high = wanted;
            for (int step = 0; step < kWidthSteps; ++step) {
                const double mid = (low + high) / 2;
                if (inside(box(mid, height))) {
                    low = mid;
                } else {
                    high = mid;
                }
            }
            width = low;
        }
        const auto fitted = fitLines(lines.mid(0, count), font, width, height);
        if (!fitted || fitted->size() < count) continue;
        double shown = 0;
        for (const QString& text : *fitted) shown = std::max(shown, metrics.horizontalAdvance(text));
        PlacedLabel label;
        label.text = fitted->join(QLatin1Char('\n'));
        label.font = font;
        label.box = box(std::min(shown + kMeasureSlack, width), height);
        return label;
    }
    return std::nullopt;
}

bool boxInsideConvex(const QRectF& box, const QPolygonF& convex) {
    if (convex.size() < 3) return false;
    const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    // The polygon's orientation decides which side of each edge is inside.
    double area = 0;
    for (qsizetype i = 0; i < convex.size(); ++i) {
        const QPointF& a = convex[i];
        const QPointF& b = convex[(i + 1) % convex.size()];
        area += a.x() * b.y() - b.x() * a.y();
    }
    const double sign = area >= 0 ? 1 : -1;
    for (qsizetype i = 0; i < convex.size(); ++i) {
        const QPointF& a = convex[i];
        const QPointF& b = convex[(i + 1) % convex.size()];
        for (const QPointF& p : corners) {
            const double cross = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
            if (sign * cross < 0) return false;
        }
    }
    return true;
}

bool outlinesOverlap(const QPolygonF& a, const QPolygonF& b) {
    // Separating axes: two convex outlines are apart when one edge normal of either splits them.
    const auto separated = [](const QPolygonF& edges, const QPolygonF& one, const QPolygonF& other) {
        for (qsizetype i = 0; i < edges.size(); ++i) {
            const QPointF edge = edges[(i + 1) % edges.size()] - edges[i];
            const QPointF normal(-edge.y(), edge.x());
            double minOne = std::numeric_limits<double>::infinity();
            double maxOne = -minOne;
            double minOther = minOne;
            double maxOther = -minOne;
            for (const QPointF& p : one) {
                const double d = QPointF::dotProduct(p, normal);
                minOne = std::min(minOne, d);
                maxOne = std::max(maxOne, d);
            }
            for (const QPointF& p : other) {
                const double d = QPointF::dotProduct(p, normal);
                minOther = std::min(minOther, d);
                maxOther = std::max(maxOther, d);
            }
            if (maxOne <= minOther || maxOther <= minOne) return true;
        }
        return false;
    };
    if (a.size() < 3 || b.size() < 3) return false;
    return !separated(a, a, b) && !separated(b, a, b);
}

} // namespace LabelFit

bool LabelArrangement::fits(const QPolygonF& outline) const {
    const QRectF bounds = outline.boundingRect();
    if (bounds.left() < m_canvas.left() || bounds.top() < m_canvas.top() || bounds.right() > m_canvas.right() ||
        bounds.bottom() > m_canvas.bottom()) {
        return false;
    }
    return std::none_of(m_outlines.begin(), m_outlines.end(),
                        [&](const QPolygonF& taken) { return LabelFit::outlinesOverlap(taken, outline); });
}

bool LabelArrangement::place(PlacedLabel label) {
    QPolygonF outline = label.outline();
    if (!fits(outline)) return false;
    m_outlines.push_back(std::move(outline));
    m_labels.push_back(std::move(label));
    return true;
}

} // namespace quorvane::app
