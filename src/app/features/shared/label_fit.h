#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace quorvane::app {

// A label as a view's layout places it: its lines as shown (each cut with "…" at its end where it was
// too long), font, colour and the box the lines fill. An upright label's box is in canvas
// coordinates; a turned one's lies in a frame moved to `origin` and turned by `rotationDegrees`.
struct PlacedLabel {
    QString text;
    QFont font;
    QColor color;
    QRectF box;
    QPointF origin;
    double rotationDegrees = 0;
    Qt::Alignment alignment = Qt::AlignCenter;
    // The node or item the label names, as the view counts them.
    std::size_t owner = 0;

    // The box's corners on the canvas.
    QPolygonF outline() const;

    bool operator==(const PlacedLabel&) const = default;
};

namespace LabelFit {

// A cut line keeps at least this many characters before its "…"; a shorter stub says nothing.
inline constexpr int kMinKeptCharacters = 3;

double lineHeight(const QFont& font);
double textWidth(const QString& text, const QFont& font);

// The lines cut at their end to `width`, later lines left out when they do not fit `height`. None
// when not even the first line fits with a few of its characters.
std::optional<QStringList> fitLines(const QStringList& lines, const QFont& font, double width, double height);

// A text broken into lines at its blanks to fit `width`, as many as `height` holds; the last line
// shown ends in "…" when text is left over, and a word wider than the width is cut the same way.
// None when not even the first line fits with a few of its characters.
std::optional<QStringList> wrapLines(const QString& text, const QFont& font, double width, double height);

// Whether a box lies inside the room a label may take; it is asked about boxes centred on one point.
using RoomTest = std::function<bool(const QRectF& box)>;

// An upright label centred on `centre`, at most `maxWidth` wide, as wide as `inside` allows there:
// all its lines when they fit, else fewer (the last ones left out), each cut at its end. None when
// not even the first line fits.
std::optional<PlacedLabel> fitCentred(const QStringList& lines, const QFont& font, QPointF centre, double maxWidth,
                                      const RoomTest& inside);

// Whether every point of the box lies in the convex polygon.
bool boxInsideConvex(const QRectF& box, const QPolygonF& convex);
// Whether two convex outlines share any interior point (touching edges do not count).
bool outlinesOverlap(const QPolygonF& a, const QPolygonF& b);

} // namespace LabelFit

// The labels a layout has taken so far: a new one is taken only when it lies inside the canvas and
// clear of every one taken before, so the earlier (more important) label wins.
class LabelArrangement {
public:
    explicit LabelArrangement(QRectF canvas) : m_canvas(canvas) {}

    bool fits(const QPolygonF& outline) const;
    bool place(PlacedLabel label);

    const std::vector<PlacedLabel>& labels() const noexcept { return m_labels; }
    std::vector<PlacedLabel> take() noexcept { return std::move(m_labels); }

private:
    QRectF m_canvas;
    std::vector<PlacedLabel> m_labels;
    std::vector<QPolygonF> m_outlines;
};

} // namespace quorvane::app
