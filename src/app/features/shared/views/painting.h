#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QTimer>

#include "app/design/app_appearance.h"

class QImage;
class QPainter;
class QPainterPath;
class QWidget;

namespace quorvane::app {
struct PlacedLabel;
}

// Drawing helpers the workspace's widgets share.
namespace quorvane::app {

// A symbol of the embedded symbol font, centred in the rectangle.
void drawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int pixels, const QColor& color);
// A label where its layout placed it, in its own font and colour.
void paintLabel(QPainter& painter, const PlacedLabel& label);
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// The hover card's surface over the whole of `bounds`: a dense fill of the card colour (nothing
// behind a widget is blurred) and its 1-point outline, with corners of `radius`.
void paintHoverCardSurface(QPainter& painter, const QRectF& bounds, double radius, ColorScheme scheme);
// The painter's pixel ratio when it maps logical points onto the device by a plain scale and a
// whole-pixel offset, so that an image of that ratio drawn at a point on whole device pixels is
// copied pixel for pixel; nothing when it rotates, shears or lands between pixels.
std::optional<double> wholePixelScale(const QPainter& painter);
// Fills an antialiased path with a colour of any opacity, with the pixels a direct fill gives. The
// raster engine blends a translucent colour into antialiased spans many times slower than it writes
// one or lays an image over another, so on a plainly scaled painter a large translucent shape is
// written into a clear scratch image of its bounds (kept in `scratch` for the next call) and that
// image is laid over the target; anything else is filled directly.
void fillPathTranslucent(QPainter& painter, const QPainterPath& path, const QColor& color, QImage& scratch);
// Paints a whole image of pixel ratio 2 or more in horizontal bands on up to `maxBands` threads at
// once (below it with one painter): each band is the image's own rows (nothing is copied) with a
// painter of its own, moved by whole device pixels, so every pixel comes out as one painter over
// the whole image gives it. `paint` receives the painter
// and the band's area in the image's logical coordinates (to leave out what lies elsewhere); it
// runs on several threads and must only read what they share. An exception from a band is rethrown
// once all have ended. A scene of fills and text alone (no line thinner than a device pixel, whose
// stroker cuts differently at a band's edge) is banded at a pixel ratio of 1 too. A scene whose
// work gathers in part of the image asks for several bands per processor: each thread then takes
// the next band still to paint, so those that finish early help with the rest.
enum class BandedStrokes { thinLines, fillsAndTextOnly };
void paintInBands(QImage& image, const std::function<void(QPainter&, const QRectF& area)>& paint, int maxBands = 4,
                  BandedStrokes strokes = BandedStrokes::thinLines, int bandsPerProcessor = 1);
// A copy of `path` with data of its own. Drawing a path, or asking its bounds, fills caches in data
// its copies share, unguarded: a path drawn on several threads at once must be each one's own copy.
QPainterPath ownCopy(const QPainterPath& path);
// Paints a view's layer anew at `pixels` and `ratio` with paintInBands: its memory is kept when it
// has the size and format (a new image of millions of pixels costs the kernel's fresh pages on top
// of the painting); each band clears its own rows to `ground` and draws with smoothed shapes and text.
void repaintLayer(QImage& layer, QSize pixels, double ratio, QImage::Format format, const QColor& ground,
                  const std::function<void(QPainter&, const QRectF& area)>& paint, int maxBands,
                  BandedStrokes strokes = BandedStrokes::thinLines, int bandsPerProcessor = 1);
// A visualisation's empty state: one plain note, wrapped and centred in the area.
void drawEmptyNote(QPainter& painter, const QRectF& area, const std::string& note, const QColor& color);
// The keyboard focus ring of a self-painted control: an indigo line just inside `bounds`, rounded
// like the control. On a filled control (whose fill may be indigo or red and swallow the ring) a
// white line inside it keeps the ring visible. Drawn at full opacity, also on a dimmed control.
void drawFocusRing(QPainter& painter, const QRectF& bounds, double radius, bool onFill = false);
// The ring around the widget's whole rectangle while it has the keyboard focus; nothing otherwise.
void drawFocusRingIfFocused(QPainter& painter, const QWidget& widget, double radius, bool onFill = false);
// The busy indicator: a three-quarter ring of 14 px turned by `angle` degrees, centred in the
// rectangle. A BusySpinner advances the angle.
void drawSpinner(QPainter& painter, const QRectF& rect, int angle, const QColor& color);

// The turning of one busy indicator: 30° every 40 ms while running, repainting its owner.
class BusySpinner final : public QObject {
public:
    explicit BusySpinner(QWidget* owner);
    void setRunning(bool running);
    bool isRunning() const noexcept { return m_timer.isActive(); }
    int angle() const noexcept { return m_angle; }

private:
    QWidget* m_owner;
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace quorvane::app
