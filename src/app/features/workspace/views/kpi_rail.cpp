/*
 * Shows a scan's key figures and notes in a card, with the advisor's status in a row of its own.
 * KPIRail::refresh copies the model's state into child widgets, reusing those it can, and then
 * calls relayout, which must come after because it matches widgets to layout rectangles by index.
 * The same layoutFor serves placement and the height queries, differing only in the room it is
 * given. Tiles, notes and their title are children of the scroll area's content, so their
 * rectangles are shifted from card to content coordinates. The rail paints just the surface,
 * header and provider row; its children paint themselves.
 */
#include "app/features/workspace/views/kpi_rail.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/view_text.h"
#include "app/state/workspace_view_model.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// Measured on each call rather than stored, so a relayout after a font change works with current
// heights. The header and provider rows take the taller of the two things they hold.
KPIRailMetrics railMetrics() {
    KPIRailMetrics metrics;
    metrics.headerRowHeight = std::max(QFontMetricsF(fontFor(TypeScale::heading.demiBold())).height(),
                                       QFontMetricsF(fontFor(TextRole::badge)).height());
    metrics.labelHeight = QFontMetricsF(fontFor(TypeScale::note.medium())).height();
    metrics.valueHeight = QFontMetricsF(fontFor(TypeScale::title.demiBold())).height();
    metrics.deltaHeight = QFontMetricsF(fontFor(TypeScale::caption)).height();
    // The floor of 16 leaves room for the gear button, which is 16 high, when the control font is
    // smaller.
    metrics.providerRowHeight = std::max(QFontMetricsF(fontFor(TextRole::control)).height(), 16.0);
    return metrics;
}

std::string railText(const char* german) { return QVStrings::text(german, german); }

// The borderless gear of the provider row.
class GearButton final : public QAbstractButton {
public:
    explicit GearButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("aiSettingsButton"));
        setCursor(Qt::PointingHandCursor);
    }
    // relayout reads this size to place the gear by hand, as no Qt layout manages the rail's
    // children.
    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawSymbol(painter, QRectF(rect()), "gearshape", 12, secondaryForeground(colorSchemeOf(this)));
        drawFocusRingIfFocused(painter, *this, 4);
    }
};

// The one line over the notes, in the tiles' label style.
class NotesTitle final : public QWidget {
public:
    explicit NotesTitle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("kpiNotesTitle"));
        setAccessibleName(text());
    }
    static QString text() { return qs(railText("Hinweise zum Scan")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFont font = fontFor(TypeScale::note.medium());
        painter.setFont(font);
        painter.setPen(secondaryForeground(colorSchemeOf(this)));
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(text(), Qt::ElideRight, width()));
    }
};

} // namespace

KPINoteView::KPINoteView(std::string text, AnalysisNoteKind kind, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kpiNote"));
    setText(std::move(text), kind);
}

// Does not announce a new size: the rail measures notes through textHeight, so whoever changes a
// text has to lay the rail out again.
void KPINoteView::setText(std::string text, AnalysisNoteKind kind) {
    m_text = std::move(text);
    m_kind = kind;
    setAccessibleName(qs(m_text));
    update();
}

// The box is 1e6 high so that only the width limits the text, and at least 1 wide so a zero or
// negative width stays valid. Font and wrapping must match paintEvent, or a note is given too much
// or too little height. A measured 30.2 becomes 31.
double KPINoteView::textHeight(const std::string& text, double textWidth) {
    const QRectF bounds =
        QFontMetricsF(fontFor(TypeScale::note))
            .boundingRect(QRectF(0, 0, std::max(textWidth, 1.0), 1e6), Qt::AlignLeft | Qt::TextWordWrap, qs(text));
    return std::ceil(bounds.height());
}

void KPINoteView::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    fillRounded(painter, QRectF(rect()), 10, kpiTileFill(scheme));
    // Rebuilds the layout from the widget's own size: taking both paddings off the height gives
    // back the text height the note was placed with.
    const KPINoteLayout layout = KPINoteLayout::make(width(), height() - 2 * KPINoteLayout::kPadding);
    drawSymbol(painter, layout.icon, kpiNoteSymbol(m_kind), 13, secondaryForeground(scheme));
    // Plain text: a note is drawn as it stands, wrapped at spaces.
    painter.setFont(fontFor(TypeScale::note));
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(layout.text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, qs(m_text));
}

// The object name is taken from the id once and setKPI does not renew it, so a tile should only be
// given figures with the same id, as refresh does. The tooltip follows with the first resize.
KPIView::KPIView(KPIValue kpi, QWidget* parent) : QWidget(parent), m_kpi(std::move(kpi)) {
    setObjectName(QString::fromStdString("kpi:" + m_kpi.id));
}

// A delta line may come or go with the new figure, which changes the height, so geometry is
// announced along with the repaint.
void KPIView::setKPI(KPIValue kpi) {
    m_kpi = std::move(kpi);
    updateToolTip();
    updateGeometry();
    update();
}

void KPIView::setCompact(bool compact) {
    // relayout calls this on each pass; leaving early avoids needless geometry updates and
    // repaints.
    if (m_compact == compact) return;
    m_compact = compact;
    updateToolTip();
    updateGeometry();
    update();
}

void KPIView::updateToolTip() {
    // The compact tile may cut its label and delta line, a regular one a long delta line (a check
    // a limit stopped); the tooltip then has them whole.
    const QString label = qs(QVStrings::text(m_kpi.label, m_kpi.label));
    const QString delta = m_kpi.deltaLabel ? qs(*m_kpi.deltaLabel) : QString();
    // A compact tile counts as cut without measuring. A regular one compares text with room: a
    // label 150 wide in a rectangle of 140 is elided, so the tooltip is filled.
    bool cut = m_compact;
    if (!cut) {
        const KPITileLayout shown = layout();
        cut =
            QFontMetricsF(fontFor(TypeScale::note.medium())).horizontalAdvance(label) > shown.label.width() ||
            (shown.delta && QFontMetricsF(fontFor(TypeScale::caption)).horizontalAdvance(delta) > shown.delta->width());
    }
    QString tip;
    if (cut) {
        tip = label;
        if (m_kpi.deltaLabel) tip += QLatin1Char('\n') + delta;
    }
    setToolTip(plainToolTip(tip));
}

// Whether a text is cut depends on the width, so the tooltip is decided anew on each resize.
void KPIView::resizeEvent(QResizeEvent*) { updateToolTip(); }

// Used for painting and for the tooltip, so both judge by the same rectangles. A compact tile also
// needs the width of value and unit: 40 for the value, the gap of 3 and 12.5 for the unit make
// 55.5, passed on as 56.
KPITileLayout KPIView::layout() const {
    const KPIRailMetrics metrics = railMetrics();
    const bool hasDelta = m_kpi.deltaLabel.has_value();
    if (!m_compact) return KPITileLayout::make(width(), metrics, hasDelta);
    const double valueWidth = QFontMetricsF(fontFor(TypeScale::title.demiBold())).horizontalAdvance(valueText()) + 3 +
                              QFontMetricsF(fontFor(TypeScale::note.demiBold())).horizontalAdvance(qs(m_kpi.unit));
    return KPITileLayout::makeCompact(width(), metrics, hasDelta, std::ceil(valueWidth));
}

QString KPIView::valueText() const { return qs(formatKPIValue(m_kpi.value, m_kpi.unit, NumberLocale::current())); }

QSize KPIView::sizeHint() const { return QSize(244, heightForWidth(244)); }

// The width is ignored because label and delta are elided, never wrapped; only the mode and the
// presence of a delta line change the height.
int KPIView::heightForWidth(int) const {
    const bool hasDelta = m_kpi.deltaLabel.has_value();
    return int(std::ceil(m_compact ? KPITileLayout::compactHeight(railMetrics(), hasDelta)
                                   : KPITileLayout::height(railMetrics(), hasDelta)));
}

void KPIView::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    fillRounded(painter, QRectF(rect()), 10, kpiTileFill(scheme));

    const KPITileLayout layout = this->layout();
    const QColor tone = kpiToneColor(m_kpi.tone, scheme);
    QColor toneFill = tone;
    // Scales the tone's own alpha instead of replacing it: an opaque tone gives 0.12, one at 0.5
    // gives 0.06.
    toneFill.setAlphaF(tone.alphaF() * 0.12f);
    fillRounded(painter, layout.icon, 8, toneFill);
    drawSymbol(painter, layout.icon, m_kpi.systemImage, 13, tone);

    const QColor secondary = secondaryForeground(scheme);
    const QFont labelFont = fontFor(TypeScale::note.medium());
    painter.setFont(labelFont);
    painter.setPen(secondary);
    painter.drawText(layout.label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(labelFont).elidedText(qs(QVStrings::text(m_kpi.label, m_kpi.label)), Qt::ElideRight,
                                                         layout.label.width()));

    // Value and unit share the first baseline.
    const QFont valueFont = fontFor(TypeScale::title.demiBold());
    const QFontMetricsF valueMetrics(valueFont);
    // drawText with a point takes y as the baseline, so a value rectangle at 20 with an ascent of
    // 18 gives 38. The smaller unit is drawn at the same y, which lines the two up.
    const double baseline = layout.value.top() + valueMetrics.ascent();
    const QString value = valueText();
    painter.setFont(valueFont);
    painter.setPen(primaryForeground(scheme));
    painter.drawText(QPointF(layout.value.left(), baseline), value);
    painter.setFont(fontFor(TypeScale::note.demiBold()));
    painter.setPen(secondary);
    // The gap of 3 is the one layout counts into the compact value width; change both together.
    painter.drawText(QPointF(layout.value.left() + valueMetrics.horizontalAdvance(value) + 3, baseline),
                     qs(m_kpi.unit));

    if (layout.delta && m_kpi.deltaLabel) {
        const QFont deltaFont = fontFor(TypeScale::caption);
        painter.setFont(deltaFont);
        painter.setPen(tertiaryForeground(scheme));
        painter.drawText(
            *layout.delta, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(deltaFont).elidedText(qs(*m_kpi.deltaLabel), Qt::ElideRight, layout.delta->width()));
    }
}

// The model is held by reference and must outlive the rail. Child widgets are created before the
// first refresh, since that call fills and places them.
KPIRail::KPIRail(WorkspaceViewModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("kpiRail"));
    m_tileArea = new QScrollArea(this);
    m_tileArea->setObjectName(QStringLiteral("kpiTileArea"));
    m_tileArea->setFrameShape(QFrame::NoFrame);
    // The tiles only show figures: nothing in the area for the keyboard to use.
    m_tileArea->setFocusPolicy(Qt::NoFocus);
    m_tileArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tileArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tileArea->setAutoFillBackground(false);
    m_tileArea->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it
    // and, through it, the tiles and notes.
    m_tileContent = new QWidget;
    m_tileArea->setWidget(m_tileContent);
    // setWidget gives the content an opaque background; the card shows between the tiles instead.
    m_tileContent->setAutoFillBackground(false);
    m_notesTitle = new NotesTitle(m_tileContent);
    m_notesTitle->hide();
    m_settingsButton = new GearButton(this);
    m_settingsButton->setAccessibleName(qs(railText("KI-Einstellungen")));
    connect(m_settingsButton, &QAbstractButton::clicked, this,
            [this] { m_model.advisor().setIsAISettingsPresented(true); });
    // The tiles show the snapshot's figures, the provider row the advisor's settings.
    connect(&m_model.scanSession(), &ScanSession::snapshotReplaced, this, &KPIRail::refresh);
    connect(&m_model.advisor(), &AdvisorModel::settingsChanged, this, &KPIRail::refresh);
    refresh();
}

std::vector<KPIView*> KPIRail::tiles() const { return m_order; }

QSize KPIRail::sizeHint() const { return QSize(272, heightForWidth(272)); }

// Unlimited room yields the height the card would like to have; heightForRoom asks the same layout
// with a real limit.
int KPIRail::heightForWidth(int width) const {
    return int(std::ceil(layoutFor(width, std::numeric_limits<double>::infinity()).height));
}

int KPIRail::heightForRoom(int width, int room) const { return int(std::ceil(layoutFor(width, room).height)); }

// The deltas are listed in the order of m_order, which lets relayout pair tile i with rectangle i.
KPIRailLayout KPIRail::layoutFor(double width, double maxHeight) const {
    std::vector<bool> deltas;
    for (const KPIView* tile : m_order) deltas.push_back(tile->kpi().deltaLabel.has_value());
    // Taken from the size hint, so the bar's width is known even while the bar is switched off.
    const double bar = m_tileArea->verticalScrollBar()->sizeHint().width();
    KPIRailNotes notes;
    notes.count = m_notes.size();
    // Handed over as a function because a note's height depends on the text width, which the
    // layout works out.
    notes.textHeight = [this](std::size_t note, double textWidth) {
        return KPINoteView::textHeight(m_notes[note]->text(), textWidth);
    };
    return KPIRailLayout::make(width, railMetrics(), deltas, maxHeight, bar, notes);
}

// Brings the widgets in line with the snapshot and the advisor. With tiles a and b held and
// figures b and c arriving, b is updated, c is created and a is deleted.
void KPIRail::refresh() {
    // Tiles are kept by id, so a figure that stays keeps its widget across snapshots.
    std::map<std::string, KPIView*> kept;
    m_order.clear();
    for (const KPIValue& kpi : m_model.scanSession().snapshot().kpis) {
        // For a repeated id the first figure wins; a second tile would have no place in the map
        // and could not be found again.
        if (kept.contains(kpi.id)) continue;
        KPIView* tile = nullptr;
        if (const auto found = m_tilesByID.find(kpi.id); found != m_tilesByID.end()) {
            tile = found->second;
            // Taking the reused tile out of the old map means that what remains there afterwards
            // is exactly what has to go.
            m_tilesByID.erase(found);
            tile->setKPI(kpi);
        } else {
            tile = new KPIView(kpi, m_tileContent);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            tile->show();
        }
        kept.emplace(kpi.id, tile);
        m_order.push_back(tile);
    }
    // Pointers obtained earlier from tiles() may end here, so callers should not keep them across
    // a refresh.
    for (auto& [id, tile] : m_tilesByID) delete tile;
    m_tilesByID = std::move(kept);

    // The notes stand as the scan wrote them, in its order.
    const ScanSnapshot& snapshot = m_model.scanSession().snapshot();
    // A snapshot without notes is treated like one with an empty list, which removes the notes
    // still held.
    const std::vector<std::string> texts = snapshot.analysisNotes.value_or(std::vector<std::string>{});
    // Notes have no id and are reused by position. With three held and one arriving, the last two
    // are deleted and the first gets the new text.
    while (m_notes.size() > texts.size()) {
        delete m_notes.back();
        m_notes.pop_back();
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i < m_notes.size()) {
            m_notes[i]->setText(texts[i], snapshot.noteKind(i));
        } else {
            m_notes.push_back(new KPINoteView(texts[i], snapshot.noteKind(i), m_tileContent));
            m_notes.back()->show();
        }
    }
    m_notesTitle->setVisible(!m_notes.empty());

    m_provider = m_model.advisor().aiProvider();
    m_providerStatus = m_model.advisor().aiProviderStatus();
    // Runs once both lists are final. The geometry update follows because the preferred height may
    // have changed with them.
    relayout();
    updateGeometry();
    update();
}

// Computes the layout for the current size and moves the children to it. paintEvent reads the
// stored result, so this has to run before the rail is drawn with new content.
void KPIRail::relayout() {
    m_layout = layoutFor(width(), height());
    const QRectF area = m_layout.tileArea;
    m_tileArea->setVerticalScrollBarPolicy(m_layout.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_tileArea->setGeometry(area.toAlignedRect());
    // The content must reach down to the lowest tile or note. With the area starting at 40 and the
    // last one ending at 300, it becomes 260 high, and the area scrolls if it is lower than that.
    double contentHeight = 0;
    for (const QRectF& tile : m_layout.tiles) contentHeight = std::max(contentHeight, tile.bottom() - area.top());
    for (const QRectF& note : m_layout.notes) contentHeight = std::max(contentHeight, note.bottom() - area.top());
    m_tileContent->resize(int(std::ceil(area.width())), int(std::ceil(contentHeight)));
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        // The mode is set before the geometry, so the resize that follows decides the tooltip with
        // the right layout.
        m_order[i]->setCompact(m_layout.compact);
        m_order[i]->setGeometry(m_layout.tiles[i].translated(-area.topLeft()).toAlignedRect());
    }
    if (m_layout.notesTitle)
        m_notesTitle->setGeometry(m_layout.notesTitle->translated(-area.topLeft()).toAlignedRect());
    // Bounded by both lists, so a layout with fewer note rectangles than notes is not read past
    // its end.
    for (std::size_t i = 0; i < m_notes.size() && i < m_layout.notes.size(); ++i) {
        m_notes[i]->setGeometry(m_layout.notes[i].translated(-area.topLeft()).toAlignedRect());
    }
    const QSize gear = m_settingsButton->sizeHint();
    // Flush with the row's right edge and centred in its height: a row ending at 256 with its
    // centre at 400 puts the 16-pixel gear at 240, 392.
    m_settingsButton->setGeometry(int(std::round(m_layout.providerRow.right())) - gear.width(),
                                  int(std::round(m_layout.providerRow.center().y() - gear.height() / 2.0)),
                                  gear.width(), gear.height());
}

void KPIRail::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The inset of half a pixel puts the card's edge on pixel centres.
    AppTheme::surfaceCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), scheme, 16);

    const QRectF header = m_layout.headerRow;
    painter.setFont(fontFor(TypeScale::heading.demiBold()));
    painter.setPen(primaryForeground(scheme));
    // Title and badge share one rectangle and are aligned to opposite edges, so neither needs to
    // be measured.
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, qs(railText("Kennzahlen")));
    painter.setFont(fontFor(TextRole::badge));
    painter.setPen(AppTheme::teal());
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, qs(railText("LOKALE FAKTEN")));

    const QRectF row = m_layout.providerRow;
    const QRectF icon(row.left(), row.top(), 16, row.height());
    drawSymbol(painter, icon, kpiProviderSymbol(m_provider), 12, kpiProviderColor(m_provider, scheme));
    const double textLeft = icon.right() + 8;
    // The text ends 4 before the gear's actual position. With the row starting at 16 it begins at
    // 16 + 16 + 8 = 40; a gear at 240 leaves it 196, and a longer status is elided.
    const double textRight = m_settingsButton->geometry().left() - 4;
    const QRectF text(textLeft, row.top(), std::max(0.0, textRight - textLeft), row.height());
    const QFont providerFont = fontFor(TextRole::control);
    painter.setFont(providerFont);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(providerFont).elidedText(qs(m_providerStatus), Qt::ElideRight, text.width()));
}

void KPIRail::resizeEvent(QResizeEvent*) { relayout(); }

// Fonts set the row heights, so a font change needs a new layout and not just a repaint.
void KPIRail::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        relayout();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace quorvane::app
