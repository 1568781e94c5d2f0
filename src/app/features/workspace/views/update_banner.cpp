/*
 * Shows the offered release as a painted strip with real child widgets for its buttons and
 * progress bar. Signals from the checker and the installer both lead to refresh(), which
 * recomputes the whole content, rebuilds the buttons if their list changed, places the children
 * and asks for a repaint. Symbol, title, status and failure text are painted directly, so
 * paintEvent() must reckon with the same widths that placeControls() uses for the widgets. A click
 * goes through trigger() to the installer, the checker, the desktop or the window, and the banner
 * changes only when a signal brings it back to refresh().
 */
#include "app/features/workspace/views/update_banner.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QProgressBar>

#include "app/design/app_theme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/workspace/views/memory_warning_banner.h"
#include "app/features/workspace/views/scope_banner.h"
#include "app/services/abstract_update_installer.h"
#include "app/services/desktop_services.h"
#include "app/services/update_checker.h"

namespace quorvane::app {

namespace {

constexpr int kUpdateBannerControlHeight = 22;

QFont updateBannerSymbolFont() { return symbolFont(TypeScale::body.demiBold()); }
QFont updateBannerTitleFont() { return fontFor(TypeScale::text.demiBold()); }
QFont updateBannerStatusFont() { return fontFor(TypeScale::note); }
QFont updateBannerFailureFont() { return fontFor(TypeScale::note.medium()); }

// Rounded up to whole pixels, so that heightForWidth() and paintEvent() add up the same line
// heights and no fraction of a line is cut off.
double updateBannerLineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

} // namespace

UpdateBanner::UpdateBanner(UpdateChecker& checker, AbstractUpdateInstaller& installer, DesktopServices* desktop,
                           QWidget* parent)
    : QWidget(parent), m_checker(checker), m_installer(installer), m_desktop(desktop) {
    setObjectName("updateBanner");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("updateProgress");
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(kProgressWidth, 6);
    m_progress->hide();
    connect(&m_checker, &UpdateChecker::availableUpdateChanged, this, &UpdateBanner::refresh);
    connect(&m_installer, &AbstractUpdateInstaller::phaseChanged, this, &UpdateBanner::refresh);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // An offer may already exist before the signals are connected, so the first state is read
    // here. It needs m_progress, which is why the bar is made above.
    refresh();
}

QColor UpdateBanner::fillColor() {
    QColor fill = AppTheme::indigo();
    fill.setAlphaF(0.14f);
    return fill;
}

QColor UpdateBanner::ruleColor() {
    QColor rule = AppTheme::indigo();
    rule.setAlphaF(0.45f);
    return rule;
}

// Relies on m_buttons and m_shownControls having the same order and length, which
// rebuildControls() ensures. Gives null when the current phase shows no such control.
MemoryBannerButton* UpdateBanner::button(UpdateBannerControl::Action action) const {
    for (std::size_t i = 0; i < m_shownControls.size(); ++i) {
        if (m_shownControls[i].action == action) return m_buttons[i];
    }
    return nullptr;
}

void UpdateBanner::refresh() {
    UpdateBannerContent next =
        updateBannerContent(m_checker.availableUpdate(), m_checker.isUpdateAlreadyDismissed(), m_installer.phase());
    // Compared before m_content is overwritten. Only these four can move the layout: title, status
    // and fraction change within lines and a bar of fixed size, so a progress step repaints
    // without making the owner lay out the window again.
    const bool layoutMoved = next.visible != m_content.visible || next.failure != m_content.failure ||
                             next.controls != m_content.controls || next.progress != m_content.progress;
    m_content = std::move(next);
    // Empty while the banner is hidden, which makes trigger() do nothing.
    m_release = m_content.visible ? m_checker.availableUpdate() : std::nullopt;
    m_failure = m_content.failure ? QString::fromStdString(*m_content.failure) : QString();
    // Unchanged controls keep their buttons, and with them their focus and pressed state, across
    // frequent progress updates. m_content must already be the new one, as rebuildControls() reads
    // it.
    if (m_content.controls != m_shownControls) rebuildControls();
    switch (m_content.progress) {
    case UpdateBannerContent::Progress::determinate:
        m_progress->setRange(0, 1000);
        // The bar counts in thousandths: a fraction of 0.256 becomes 256 of 1000.
        m_progress->setValue(int(std::lround(m_content.fraction * 1000)));
        m_progress->show();
        break;
    case UpdateBannerContent::Progress::indeterminate:
        // An empty range from 0 to 0 makes QProgressBar show its busy indicator instead of a
        // value.
        m_progress->setRange(0, 0);
        m_progress->show();
        break;
    case UpdateBannerContent::Progress::none:
        m_progress->hide();
        break;
    }
    setVisible(m_content.visible);
    // New buttons or a bar that appears need placing even if the banner keeps its size, when no
    // resize event would do it.
    placeControls();
    update();
    if (layoutMoved) emit layoutChanged();
}

void UpdateBanner::rebuildControls() {
    for (MemoryBannerButton* old : m_buttons) {
        // A focused button that goes hands the focus back to the window.
        if (old->hasFocus()) old->clearFocus();
        old->hide();
        // Deleted later, not at once: a click can lead back here through trigger() and a signal,
        // while the button is still emitting clicked.
        old->deleteLater();
    }
    m_buttons.clear();
    m_shownControls = m_content.controls;
    for (const UpdateBannerControl& control : m_shownControls) {
        auto* made = new MemoryBannerButton(QString::fromStdString(control.title), control.prominent, this);
        if (control.tint == UpdateBannerControl::Tint::teal) made->setTint(AppTheme::teal());
        if (control.tint == UpdateBannerControl::Tint::indigo) made->setTint(AppTheme::indigo());
        // The action is captured by value, because `control` refers into m_shownControls, which
        // the next rebuild replaces.
        connect(made, &QPushButton::clicked, this, [this, action = control.action] { trigger(action); });
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        made->show();
        m_buttons.push_back(made);
    }
}

void UpdateBanner::trigger(UpdateBannerControl::Action action) {
    using Action = UpdateBannerControl::Action;
    if (!m_release) return;
    // A copy: the action may replace the offer the banner shows.
    const UpdateManifest::Release release = *m_release;
    switch (action) {
    case Action::revealBundle:
        m_installer.revealPreparedBundle();
        break;
    case Action::openDownload:
        if (m_desktop) m_desktop->openWebURL(release.downloadURL);
        break;
    case Action::whatsNew:
        emit whatsNewRequested();
        break;
    case Action::installNow:
        m_installer.install(release);
        break;
    case Action::later:
        m_checker.dismissUpdate();
        break;
    }
}

double UpdateBanner::symbolWidth() const {
    return QFontMetricsF(updateBannerSymbolFont()).horizontalAdvance(Symbols::text("sparkles"));
}

// Rounded up so that a short text is not wrapped at its own width: 210.3 gives 211, while 500 is
// held to 340 and wraps.
double UpdateBanner::failureWidth() const {
    if (m_failure.isEmpty()) return 0;
    const double natural = QFontMetricsF(updateBannerFailureFont()).horizontalAdvance(m_failure);
    return std::ceil(std::min<double>(natural, kFailureMaximumWidth));
}

// Buttons, bar and failure text with one gap between neighbours: buttons of 80 and 100 and the bar
// of 120 make 300 + 2 * 10 = 320. Without any part it is 0, which textWidth() takes as no
// controls.
double UpdateBanner::controlsWidth() const {
    double total = 0;
    int parts = 0;
    for (const MemoryBannerButton* made : m_buttons) {
        total += made->sizeHint().width();
        ++parts;
    }
    if (m_content.progress != UpdateBannerContent::Progress::none) {
        total += kProgressWidth;
        ++parts;
    }
    if (!m_failure.isEmpty()) {
        total += failureWidth();
        ++parts;
    }
    return total + std::max(0, parts - 1) * double(kSpacing);
}

double UpdateBanner::textWidth(int width) const {
    // symbol, column, spacer and controls, kSpacing apart.
    const double controls = controlsWidth();
    const double gaps = controls > 0 ? 3.0 * kSpacing : 2.0 * kSpacing;
    // At a width of 800 with 200 of controls this leaves 800 - 28 - 30 - 12 - 200 = 530, less the
    // symbol. A narrow window gives 0, not a negative width.
    return std::max(0.0, width - 2.0 * kHorizontalPadding - symbolWidth() - gaps - kSpacerMinimum - controls);
}

QString UpdateBanner::statusLine() const {
    return QFontMetricsF(updateBannerStatusFont())
        .elidedText(QString::fromStdString(m_content.status), Qt::ElideRight, textWidth(width()));
}

QStringList UpdateBanner::failureLines() const {
    if (m_failure.isEmpty()) return {};
    return wrappedLines(m_failure, updateBannerFailureFont(), failureWidth(), kMaximumFailureLines);
}

// The width does not matter: title and status are elided to one line each, and the failure text
// wraps at its own capped width. The tallest part decides, and the control height of 22 sets a
// floor of 22 + 16 = 38.
int UpdateBanner::heightForWidth(int /*width*/) const {
    const double column = updateBannerLineHeight(updateBannerTitleFont()) + kLineSpacing +
                          updateBannerLineHeight(updateBannerStatusFont());
    const double failure = double(failureLines().size()) * updateBannerLineHeight(updateBannerFailureFont());
    const double content = std::max(
        {column, updateBannerLineHeight(updateBannerSymbolFont()), double(kUpdateBannerControlHeight), failure});
    return int(std::ceil(content)) + 2 * kVerticalPadding;
}

QSize UpdateBanner::sizeHint() const {
    const int width = std::max(this->width(), 800);
    return {width, heightForWidth(width)};
}

// Works from the right edge inwards, so the last button stays at the right padding. At a width of
// 800 with one button of 100, the button starts at 686 and the bar at 676 - 120 = 556. The failure
// text comes further left and is painted, not placed here.
void UpdateBanner::placeControls() {
    double x = width() - kHorizontalPadding;
    for (auto made = m_buttons.rbegin(); made != m_buttons.rend(); ++made) {
        const QSize size = (*made)->sizeHint();
        x -= size.width();
        (*made)->setGeometry(int(std::lround(x)), (height() - size.height()) / 2, size.width(), size.height());
        x -= kSpacing;
    }
    if (m_content.progress != UpdateBannerContent::Progress::none) {
        x -= kProgressWidth;
        m_progress->move(int(std::lround(x)), (height() - m_progress->height()) / 2);
    }
}

void UpdateBanner::resizeEvent(QResizeEvent*) { placeControls(); }

void UpdateBanner::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), fillColor());
    painter.fillRect(QRectF(0, height() - 1.0, width(), 1.0), ruleColor());

    double x = kHorizontalPadding;
    const double glyphWidth = symbolWidth();
    painter.setFont(updateBannerSymbolFont());
    painter.setPen(primaryForeground(scheme));
    painter.drawText(QRectF(x, 0, glyphWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, Symbols::text("sparkles"));
    x += glyphWidth + kSpacing;

    // Title over the status line, centred as one column. Plain text: no markup.
    const double titleHeight = updateBannerLineHeight(updateBannerTitleFont());
    const double statusHeight = updateBannerLineHeight(updateBannerStatusFont());
    const double columnWidth = textWidth(width());
    double y = (height() - (titleHeight + kLineSpacing + statusHeight)) / 2.0;
    painter.setFont(updateBannerTitleFont());
    const QString title = QFontMetricsF(updateBannerTitleFont())
                              .elidedText(QString::fromStdString(m_content.title), Qt::ElideRight, columnWidth);
    painter.drawText(QRectF(x, y, columnWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += titleHeight + kLineSpacing;
    painter.setFont(updateBannerStatusFont());
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(QRectF(x, y, columnWidth, statusHeight), Qt::AlignLeft | Qt::AlignVCenter, statusLine());

    if (!m_failure.isEmpty()) {
        const QStringList lines = failureLines();
        const double lineHeight = updateBannerLineHeight(updateBannerFailureFont());
        // Taking the failure text's own width out of controlsWidth() leaves the buttons, the bar
        // and the gap before them. With a button of 100, the bar and a failure text of 200 at a
        // width of 800, that is 440 - 200 = 240, so the text ends at 786 - 240 = 546, one gap
        // before the bar at 556.
        const double failureRight = width() - kHorizontalPadding - (controlsWidth() - failureWidth());
        const double left = failureRight - failureWidth();
        double lineY = (height() - double(lines.size()) * lineHeight) / 2.0;
        painter.setFont(updateBannerFailureFont());
        painter.setPen(AppTheme::red(scheme));
        for (const QString& line : lines) {
            painter.drawText(QRectF(left, lineY, failureWidth(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            lineY += lineHeight;
        }
    }
}

} // namespace quorvane::app
