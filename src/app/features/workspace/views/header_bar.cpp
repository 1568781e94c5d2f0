#include "app/features/workspace/views/header_bar.h"
#include "app/design/typography.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include "app/app/appearance_controller.h"
#include "app/design/app_theme.h"
#include "app/design/symbols.h"
#include "app/features/workspace/foreground_styles.h"
#include "app/features/workspace/views/view_text.h"
#include "app/features/workspace/workspace_view_model.h"
#include "app/services/settings_store.h"

namespace quorvane::app {

namespace {

void drawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int pixels, const QColor& color) {
    painter.setFont(symbolFont(pixels));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, Symbols::text(symbol));
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

// The small control size's indeterminate indicator: a three-quarter ring turning with the angle.
void drawSpinner(QPainter& painter, const QRectF& rect, int angle, const QColor& color) {
    const QRectF ring = QRectF(rect.center() - QPointF(7, 7), QSizeF(14, 14));
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(ring, -angle * 16, 270 * 16);
}

double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// The first URL of a drag or drop when it names a local file or folder.
std::optional<QString> firstLocalPath(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return std::nullopt;
    return urls.front().toLocalFile();
}

} // namespace

namespace header_detail {

// The scope button: icon tile, volume › scope line and the figures line; hover and drop feedback.
class ScopeButton final : public QAbstractButton {
public:
    explicit ScopeButton(QWidget* parent) : QAbstractButton(parent) {
        setAttribute(Qt::WA_Hover, true);
        setAcceptDrops(true);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("scopeButton"));
    }

    std::function<void(const std::string&)> onDrop;

    void setContent(const HeaderBarContent& content) {
        m_content = &content;
        update();
    }
    bool isDropTargeted() const noexcept { return m_dropTargeted; }
    bool isHovered() const noexcept { return m_hovered; }

    static QFont volumeFont() { return fontFor(TextRole::headerVolume); }
    static QFont rootFont() { return fontFor(TextRole::body); }
    static QFont secondLineFont() { return fontFor(TextRole::facts); }
    double firstLineHeight() const {
        return std::max(QFontMetricsF(volumeFont()).height(), QFontMetricsF(rootFont()).height());
    }
    double secondLineHeight() const { return QFontMetricsF(secondLineFont()).height(); }

    QSize sizeHint() const override {
        if (!m_content) return {};
        const QSizeF size = ScopeButtonLayout::preferredSize(firstLineWidth(), firstLineHeight(), secondLineWidth(),
                                                             secondLineHeight());
        return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!firstLocalPath(event->mimeData())) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        setDropTargeted(true);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (firstLocalPath(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override {
        setDropTargeted(false);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override {
        setDropTargeted(false);
        const auto path = firstLocalPath(event->mimeData());
        if (!path) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        // The drop is answered first; the scope changes once the event has been handled.
        const std::string dropped = path->toStdString();
        QMetaObject::invokeMethod(
            this,
            [this, dropped] {
                if (onDrop) onDrop(dropped);
            },
            Qt::QueuedConnection);
    }

    void paintEvent(QPaintEvent*) override {
        if (!m_content) return;
        const ColorScheme scheme = colorSchemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF bounds = QRectF(rect());
        if (m_dropTargeted) {
            QColor fill = AppTheme::indigo();
            fill.setAlphaF(0.18f);
            fillRounded(painter, bounds, 12, fill);
            QPen pen(AppTheme::indigo(), 2.0);
            pen.setDashPattern({2.5, 2.0}); // 5 drawn, 4 apart, in units of the 2-wide line
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 11, 11);
        } else if (m_hovered) {
            QColor fill = headerBarColors(scheme).controlFill;
            fill.setAlphaF(0.72f);
            fillRounded(painter, bounds, 12, fill);
        }

        const ScopeButtonLayout layout = ScopeButtonLayout::make(bounds.size(), firstLineHeight(), secondLineHeight());
        // The tile's glyph is drawn by the backdrop's glyph view where one is installed.
        fillRounded(painter, layout.tile, 10, AppTheme::indigo());
        paintFirstLine(painter, layout.firstLine, scheme);
        paintSecondLine(painter, layout.secondLine, scheme);
    }

private:
    void setDropTargeted(bool value) {
        m_dropTargeted = value;
        update();
    }

    double firstLineWidth() const {
        return textWidth(volumeFont(), qs(m_content->volumeName)) + 6 + 9 + 6 +
               textWidth(rootFont(), qs(m_content->rootName)) + 6 + 8;
    }
    double secondLineWidth() const {
        const QFont font = secondLineFont();
        if (m_content->awaitingText) return textWidth(font, qs(*m_content->awaitingText));
        double width = 0;
        for (std::size_t i = 0; i < m_content->labels.size(); ++i) {
            if (i > 0) width += 12;
            width += 13 + 4 + textWidth(font, qs(m_content->labels[i].text));
        }
        return width;
    }

    void paintFirstLine(QPainter& painter, const QRectF& line, ColorScheme scheme) const {
        painter.save();
        painter.setClipRect(line);
        const QFont volume = volumeFont();
        const QFont root = rootFont();
        const double fixed = 6 + 9 + 6 + 6 + 8;
        const double room = std::max(0.0, line.width() - fixed);
        // One line only: the scope name gives way first, then the volume name.
        const double volumeWanted = textWidth(volume, qs(m_content->volumeName));
        const double volumeWidth = std::min(volumeWanted, room);
        const QString volumeText =
            QFontMetricsF(volume).elidedText(qs(m_content->volumeName), Qt::ElideRight, volumeWidth + 0.5);
        const double rootWidth = std::max(0.0, room - volumeWidth);
        const QString rootText =
            QFontMetricsF(root).elidedText(qs(m_content->rootName), Qt::ElideRight, rootWidth + 0.5);
        double x = line.left();
        painter.setFont(volume);
        painter.setPen(primaryForeground(scheme));
        painter.drawText(QRectF(x, line.top(), volumeWidth + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         volumeText);
        x += textWidth(volume, volumeText) + 6;
        drawSymbol(painter, QRectF(x, line.top(), 9, line.height()), kHeaderPathChevron, 9, tertiaryForeground(scheme));
        x += 9 + 6;
        painter.setFont(root);
        painter.setPen(secondaryForeground(scheme));
        painter.drawText(QRectF(x, line.top(), rootWidth + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         rootText);
        x += textWidth(root, rootText) + 6;
        drawSymbol(painter, QRectF(x, line.top(), 8, line.height()), kHeaderScopeChevron, 8,
                   tertiaryForeground(scheme));
        painter.restore();
    }

    void paintSecondLine(QPainter& painter, const QRectF& line, ColorScheme scheme) const {
        painter.save();
        painter.setClipRect(line);
        const QFont font = secondLineFont();
        const QColor secondary = secondaryForeground(scheme);
        if (m_content->awaitingText) {
            painter.setFont(font);
            painter.setPen(secondary);
            painter.drawText(
                line, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(font).elidedText(qs(*m_content->awaitingText), Qt::ElideRight, line.width()));
        } else {
            double x = line.left();
            for (const HeaderScopeLabel& label : m_content->labels) {
                const QColor color = label.color.value_or(secondary);
                drawSymbol(painter, QRectF(x, line.top(), 13, line.height()), label.symbol, 12, color);
                x += 13 + 4;
                painter.setFont(font);
                painter.setPen(color);
                const double width = textWidth(font, qs(label.text));
                painter.drawText(QRectF(x, line.top(), width + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                                 qs(label.text));
                x += width + 12;
            }
        }
        painter.restore();
    }

    const HeaderBarContent* m_content = nullptr;
    bool m_hovered = false;
    bool m_dropTargeted = false;
};

// "Ordner wählen": white symbol and title on indigo.
class ChooseButton final : public QAbstractButton {
public:
    explicit ChooseButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("chooseButton"));
    }
    static QFont font() { return fontFor(TextRole::prominentButton); }
    double preferredWidth() const { return 11 + 13 + 4 + textWidth(font(), text()) + 11; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF bounds = QRectF(rect());
        fillRounded(painter, bounds, 8, AppTheme::indigo());
        const QColor white(255, 255, 255);
        drawSymbol(painter, QRectF(11, 0, 13, bounds.height()), kHeaderChooseSymbol, 13, white);
        painter.setFont(font());
        painter.setPen(white);
        painter.drawText(QRectF(11 + 13 + 4, 0, bounds.width() - 28 - 11 + 1, bounds.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A 32 × 30 control on the control fill showing a symbol, or a turning indicator while busy.
// Borderless, it shows the symbol alone.
class SmallButton final : public QAbstractButton {
public:
    SmallButton(QWidget* parent, const char* name, int symbolPixels, bool borderless = false)
        : QAbstractButton(parent), m_symbolPixels(symbolPixels), m_borderless(borderless) {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QString::fromLatin1(name));
        m_timer.setInterval(40);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

    void setSymbol(std::string symbol) {
        m_symbol = std::move(symbol);
        update();
    }
    const std::string& symbol() const noexcept { return m_symbol; }
    void setBusy(bool busy) {
        if (busy == m_busy) return;
        m_busy = busy;
        if (busy)
            m_timer.start();
        else
            m_timer.stop();
        update();
    }
    bool isBusy() const noexcept { return m_busy; }

    QSize sizeHint() const override {
        return m_borderless ? QSize(m_symbolPixels + 4, m_symbolPixels + 4) : QSize(32, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = colorSchemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF bounds = QRectF(rect());
        if (!m_borderless) fillRounded(painter, bounds, 8, headerBarColors(scheme).controlFill);
        const QColor color = m_borderless ? secondaryForeground(scheme) : primaryForeground(scheme);
        if (m_busy)
            drawSpinner(painter, bounds, m_angle, secondaryForeground(scheme));
        else
            drawSymbol(painter, bounds, m_symbol, m_symbolPixels, color);
    }

private:
    std::string m_symbol;
    int m_symbolPixels;
    bool m_borderless;
    bool m_busy = false;
    int m_angle = 0;
    QTimer m_timer;
};

// The scan status capsule: dot, status text and scan button over the control fill, with the
// progress bar along its bottom while a fraction is known.
class StatusCapsule final : public QWidget {
public:
    explicit StatusCapsule(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("statusCapsule"));
        scanButton = new SmallButton(this, "scanButton", 12, true);
        m_motion.setDuration(250);
        m_motion.setEasingCurve(QEasingCurve::Linear);
        QObject::connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_shownFraction = value.toDouble();
            update();
        });
    }

    // The system font's digits are of one width already, so counts do not jitter as they change.
    static QFont textFont() { return fontFor(TextRole::status); }
    double preferredHeight() const {
        return std::max(QFontMetricsF(textFont()).height(), double(scanButton->sizeHint().height())) +
               2 * HeaderCapsuleLayout::kVerticalPadding;
    }

    void setContent(const HeaderBarContent& content) {
        m_content = &content;
        followFraction(content.progressFraction);
        scanButton->setSymbol(content.scanSymbol);
        scanButton->setToolTip(qs(content.scanToolTip));
        scanButton->setAccessibleName(qs(content.scanToolTip));
        setToolTip(QString());
        relayout();
        update();
    }

    SmallButton* scanButton = nullptr;
    std::optional<double> shownFraction() const noexcept { return m_shownFraction; }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

    void paintEvent(QPaintEvent*) override {
        if (!m_content) return;
        const ColorScheme scheme = colorSchemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF bounds = QRectF(rect());
        const double radius = bounds.height() / 2;
        fillRounded(painter, bounds, radius, headerBarColors(scheme).controlFill);
        // The sweep band behind the bar is drawn by the backdrop's sweep view where one is installed.
        if (m_shownFraction) {
            QPainterPath capsule;
            capsule.addRoundedRect(bounds, radius, radius);
            painter.save();
            painter.setClipPath(capsule);
            QColor bar = AppTheme::indigo();
            bar.setAlphaF(0.55f);
            fillRounded(painter, headerProgressBar(bounds.size(), *m_shownFraction), 1, bar);
            painter.restore();
        }
        const HeaderCapsuleLayout layout = HeaderCapsuleLayout::make(bounds.size(), QSizeF(scanButton->sizeHint()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_content->statusDotColor);
        painter.drawEllipse(layout.dot);
        const QFont font = textFont();
        painter.setFont(font);
        painter.setPen(secondaryForeground(scheme));
        painter.drawText(
            layout.text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font).elidedText(qs(m_content->statusText), Qt::ElideRight, layout.text.width()));
    }

private:
    void relayout() {
        const HeaderCapsuleLayout layout = HeaderCapsuleLayout::make(QSizeF(size()), QSizeF(scanButton->sizeHint()));
        scanButton->setGeometry(layout.scanButton.toRect());
    }

    // A known fraction that changes moves the bar over 0.25 s, linearly; a bar that appears or
    // goes does so at once.
    void followFraction(std::optional<double> fraction) {
        if (!fraction || !m_shownFraction) {
            m_motion.stop();
            m_shownFraction = fraction;
            return;
        }
        if (m_motion.state() == QAbstractAnimation::Running ? *fraction == m_motion.endValue().toDouble()
                                                            : *fraction == *m_shownFraction) {
            return;
        }
        m_motion.stop();
        m_motion.setStartValue(*m_shownFraction);
        m_motion.setEndValue(*fraction);
        m_motion.start();
    }

    const HeaderBarContent* m_content = nullptr;
    std::optional<double> m_shownFraction;
    QVariantAnimation m_motion;
};

} // namespace header_detail

using namespace header_detail;

HeaderBar::HeaderBar(WorkspaceViewModel& model, std::shared_ptr<SettingsStore> settings, QWidget* parent)
    : QWidget(parent), m_model(model), m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("headerBar"));
    m_scope = new ScopeButton(this);
    m_choose = new ChooseButton(this);
    m_compare = new SmallButton(this, "compareButton", 13);
    m_diff = new SmallButton(this, "diffButton", 13);
    m_capsule = new StatusCapsule(this);
    m_ai = new SmallButton(this, "aiButton", 13);
    m_appearance = new SmallButton(this, "appearanceButton", 13);
    m_kpi = new SmallButton(this, "kpiButton", 14);
    m_appearanceMenu = new QMenu(this);
    m_appearanceMenu->setObjectName(QStringLiteral("appearanceMenu"));

    m_diff->setSymbol(std::string(kHeaderDiffSymbol));
    m_kpi->setSymbol(std::string(kHeaderKPISymbol));
    m_compare->setSymbol(std::string(kHeaderCompareSymbol));
    m_ai->setSymbol(std::string(kHeaderAISymbol));

    connect(m_scope, &QAbstractButton::clicked, this, [this] { m_model.chooseScope(); });
    m_scope->onDrop = [this](const std::string& path) { m_model.adoptDroppedScope(path); };
    connect(m_choose, &QAbstractButton::clicked, this, [this] { m_model.chooseScope(); });
    connect(m_compare, &QAbstractButton::clicked, this, [this] { pressCompare(); });
    connect(m_diff, &QAbstractButton::clicked, this, [this] { m_model.setIsFolderDiffPresented(true); });
    connect(m_capsule->scanButton, &QAbstractButton::clicked, this, [this] { pressScan(); });
    connect(m_ai, &QAbstractButton::clicked, this, [this] { pressAI(); });
    connect(m_appearance, &QAbstractButton::clicked, this, [this] { showAppearanceMenu(); });
    connect(m_kpi, &QAbstractButton::clicked, this, [this] { m_model.setShowsKPIs(!m_model.showsKPIs()); });

    // Ctrl+O anywhere in the window presses the scope button.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, m_scope, &QAbstractButton::click);

    connect(&m_model, &WorkspaceViewModel::changed, this, &HeaderBar::refresh);
    connect(m_settings.get(), &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(kAppearanceModeKey)) refresh();
    });
    refresh();
}

HeaderBar::~HeaderBar() = default;

QSize HeaderBar::sizeHint() const {
    const HeaderBarMeasures measures = measure();
    const HeaderBarLayout layout = HeaderBarLayout::make(100000, measures);
    const double trailing = 100000 - layout.choose.left();
    const double width = HeaderBarLayout::kSidePadding + measures.scope.width() + 2 * HeaderBarLayout::kSpacing +
                         HeaderBarLayout::kMinimumSpacer + trailing;
    return QSize(int(std::ceil(width)), int(HeaderBarLayout::kHeight));
}

std::optional<double> HeaderBar::shownProgressFraction() const { return m_capsule->shownFraction(); }

QSize HeaderBar::minimumSizeHint() const { return QSize(0, int(HeaderBarLayout::kHeight)); }

HeaderBarMeasures HeaderBar::measure() const {
    HeaderBarMeasures measures;
    measures.scope = QSizeF(m_scope->sizeHint());
    measures.chooseWidth = m_choose->preferredWidth();
    measures.toolsTitleWidth = textWidth(fontFor(TextRole::groupCaption), qs(m_content.toolsTitle));
    measures.capsuleHeight = m_capsule->preferredHeight();
    return measures;
}

void HeaderBar::refresh() {
    const std::string raw = m_settings->text(kAppearanceModeKey).value_or("system");
    m_content = deriveHeaderBar(m_model, raw);
    const HeaderBarContent& c = m_content;

    m_scope->setContent(c);
    m_scope->setToolTip(qs(c.scopeToolTip));
    m_scope->setAccessibleName(qs(c.scopeAccessibleName));
    m_choose->setText(qs(c.chooseTitle));
    m_choose->setToolTip(qs(c.chooseToolTip));
    m_choose->setAccessibleName(qs(c.chooseToolTip));
    m_compare->setBusy(c.compareBusy);
    m_compare->setToolTip(qs(c.compareToolTip));
    m_compare->setAccessibleName(qs(c.compareAccessibleName));
    m_diff->setToolTip(qs(c.diffToolTip));
    m_diff->setAccessibleName(qs(c.diffAccessibleName));
    m_capsule->setContent(c);
    m_ai->setBusy(c.aiBusy);
    m_ai->setToolTip(qs(c.aiToolTip));
    m_ai->setAccessibleName(qs(c.aiAccessibleName));
    m_appearance->setSymbol(c.appearanceSymbol);
    m_appearance->setToolTip(qs(c.appearanceToolTip));
    m_appearance->setAccessibleName(qs(c.appearanceAccessibleName));
    m_appearance->setAccessibleDescription(qs(c.appearanceAccessibleValue));
    m_kpi->setToolTip(qs(c.kpiToolTip));
    m_kpi->setAccessibleName(qs(c.kpiToolTip));
    updateAppearanceMenu();
    relayout();
    updateGeometry();
    update();
}

void HeaderBar::relayout() {
    m_layout = HeaderBarLayout::make(width(), measure());
    m_scope->setGeometry(m_layout.scope.toAlignedRect());
    m_choose->setGeometry(m_layout.choose.toAlignedRect());
    m_compare->setGeometry(m_layout.compare.toAlignedRect());
    m_diff->setGeometry(m_layout.diff.toAlignedRect());
    m_capsule->setGeometry(m_layout.capsule.toAlignedRect());
    m_ai->setGeometry(m_layout.ai.toAlignedRect());
    m_appearance->setGeometry(m_layout.appearance.toAlignedRect());
    m_kpi->setGeometry(m_layout.kpi.toAlignedRect());
}

void HeaderBar::updateAppearanceMenu() {
    // The items are made once and restyled in place: a rebuild can run inside an item's own
    // trigger (its write of "appearanceMode" refreshes the bar), where deleting it is not allowed.
    if (m_appearanceMenu->actions().isEmpty()) {
        for (const HeaderAppearanceItem& item : m_content.appearanceItems) {
            QAction* action = m_appearanceMenu->addAction(QString());
            const std::string raw(toWire(item.appearance));
            connect(action, &QAction::triggered, this, [this, raw] { m_settings->setText(kAppearanceModeKey, raw); });
        }
    }
    const QColor ink = primaryForeground(colorSchemeOf(this));
    const QList<QAction*> actions = m_appearanceMenu->actions();
    for (qsizetype i = 0; i < actions.size() && std::size_t(i) < m_content.appearanceItems.size(); ++i) {
        const HeaderAppearanceItem& item = m_content.appearanceItems[std::size_t(i)];
        QPixmap glyph(16, 16);
        glyph.fill(Qt::transparent);
        {
            QPainter painter(&glyph);
            drawSymbol(painter, QRectF(0, 0, 16, 16), item.symbol, 14, ink);
        }
        actions[i]->setIcon(QIcon(glyph));
        actions[i]->setText(qs(item.title));
        actions[i]->setProperty("symbol", qs(item.symbol));
    }
}

void HeaderBar::showAppearanceMenu() {
    m_appearanceMenu->popup(m_appearance->mapToGlobal(QPoint(0, m_appearance->height())));
}

void HeaderBar::pressScan() {
    // The state at the moment of the press decides, not the one last drawn.
    if (m_model.isScanning())
        m_model.stopScan();
    else
        m_model.repeatScan();
}

void HeaderBar::pressCompare() {
    if (m_model.isComparing())
        m_model.cancelComparison();
    else
        m_model.chooseComparisonScopes();
}

void HeaderBar::pressAI() {
    if (m_model.aiProvider() == AIProviderKind::disabled)
        m_model.setIsAISettingsPresented(true);
    else
        m_model.requestAIAdvice();
}

void HeaderBar::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    const HeaderBarColors colors = headerBarColors(scheme);
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
    painter.fillRect(m_layout.toolsDivider, colors.divider);
    painter.setFont(fontFor(TextRole::groupCaption));
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(m_layout.toolsTitle.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     qs(m_content.toolsTitle));
}

void HeaderBar::resizeEvent(QResizeEvent*) { relayout(); }

void HeaderBar::changeEvent(QEvent* event) {
    // A new scheme or font changes colours and measures: derive and lay out again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

} // namespace quorvane::app
