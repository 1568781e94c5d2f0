/*
 * Builds a fixed-size sheet and fills it from one content value. build() creates the widgets and
 * wires the buttons; refresh() computes aiAdviceContent from the advisor anew and pushes it into
 * them, once from the constructor and again on each requestChanged or settingsChanged. Answer,
 * progress and failure share the space between header and footer, and at most one of them shows,
 * with the notice strip above it when there is a notice. The buttons change no widget themselves:
 * they call the advisor or the dismiss callback, and the display follows through the signals.
 */
#include "app/features/ai/views/ai_advice_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/design/app_theme.h"
#include "app/features/ai/views/markdown_advice_view.h"
#include "app/features/shared/views/ai_sheet_parts.h"
#include "app/features/shared/views/view_text.h"
#include "app/state/advisor_model.h"
#include "app/state/scan_session.h"

namespace quorvane::app {

using ai_detail::BusyIndicator;
using ai_detail::SheetFooter;
using ai_detail::Tone;
using ai_detail::ToneLabel;

// The advisor and the scan session are held by reference and must outlive the sheet. `dismiss`
// must hold a callable, since the buttons call it without a test and an empty std::function
// throws.
AIAdviceSheet::AIAdviceSheet(AdvisorModel& advisor, const ScanSession& scan, std::function<void()> dismiss,
                             QWidget* parent)
    : SheetSurface(parent), m_advisor(advisor), m_scan(scan), m_dismiss(std::move(dismiss)) {
    setObjectName(QStringLiteral("aiAdviceSheet"));
    setFixedSize(kAIAdviceSheetWidth, kAIAdviceSheetHeight);
    // Has to run before the first refresh, which uses the widget pointers that are null until now.
    build();
    connect(&advisor, &AdvisorModel::requestChanged, this, &AIAdviceSheet::refresh);
    // The provider status of the subtitle follows the settings.
    connect(&advisor, &AdvisorModel::settingsChanged, this, &AIAdviceSheet::refresh);
    // The signals report later changes only, so the state at opening is fetched here.
    refresh();
}

// Same as the fixed size, so the hint does not vary with the area that happens to be visible.
QSize AIAdviceSheet::sizeHint() const { return {kAIAdviceSheetWidth, kAIAdviceSheetHeight}; }

// Stacks header, notice, the three areas and the footer in one column. Meant for a single call
// from the constructor: it sets the sheet's layout and overwrites the member pointers. Texts that
// depend on the content are left empty for refresh().
void AIAdviceSheet::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 22, 22, 22);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(ToneLabel::symbol("sparkles", 18, QFont::DemiBold, Tone::primary, this));
    m_title = new ToneLabel(TextRole::sheetTitle, Tone::primary, this);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    m_subtitle = new ToneLabel(TextRole::sheetFinePrint, Tone::secondary, this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    titles->addWidget(m_subtitle);
    // The stretch gives the titles all spare width and so keeps the close button at the right
    // edge.
    header->addLayout(titles, 1);
    m_close = new SheetCloseButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    header->addWidget(m_close, 0, Qt::AlignTop);
    root->addLayout(header);

    // Above a held answer: what the request after it came to, or that it runs; then the label that
    // the answer below is the earlier one.
    m_notice = new QWidget(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    auto* notice = new QVBoxLayout(m_notice);
    notice->setContentsMargins(22, 0, 22, 0);
    notice->setSpacing(8);
    // Progress and failure are alternatives within the strip; refresh() shows the one that
    // applies, and the layout gives a hidden one no space.
    m_noticeProgress = new QWidget(m_notice);
    m_noticeProgress->setObjectName(QStringLiteral("noticeProgress"));
    auto* noticeProgress = new QHBoxLayout(m_noticeProgress);
    noticeProgress->setContentsMargins(0, 0, 0, 0);
    noticeProgress->setSpacing(8);
    noticeProgress->addWidget(new BusyIndicator(m_noticeProgress));
    m_noticeProgressLabel = new ToneLabel(TextRole::sheetBody, Tone::secondary, m_noticeProgress);
    noticeProgress->addWidget(m_noticeProgressLabel, 1);
    notice->addWidget(m_noticeProgress);
    m_noticeFailure = new QWidget(m_notice);
    m_noticeFailure->setObjectName(QStringLiteral("noticeFailure"));
    auto* noticeFailure = new QHBoxLayout(m_noticeFailure);
    noticeFailure->setContentsMargins(0, 0, 0, 0);
    noticeFailure->setSpacing(10);
    noticeFailure->addWidget(
        ToneLabel::symbol("exclamationmark.triangle", 18, QFont::Normal, Tone::amber, m_noticeFailure), 0,
        Qt::AlignTop);
    auto* noticeTexts = new QVBoxLayout;
    noticeTexts->setSpacing(2);
    m_noticeTitle = new ToneLabel(TextRole::sheetHeading, Tone::primary, m_noticeFailure);
    noticeTexts->addWidget(m_noticeTitle);
    m_noticeMessage = new ToneLabel(TextRole::sheetBody, Tone::secondary, m_noticeFailure);
    m_noticeMessage->setObjectName(QStringLiteral("noticeMessage"));
    m_noticeMessage->setWordWrap(true);
    m_noticeMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeTexts->addWidget(m_noticeMessage);
    noticeFailure->addLayout(noticeTexts, 1);
    m_noticeSettings = new SheetButton(QString(), SheetButton::Style::bordered, m_noticeFailure);
    m_noticeSettings->setObjectName(QStringLiteral("noticeSettingsButton"));
    noticeFailure->addWidget(m_noticeSettings, 0, Qt::AlignTop);
    notice->addWidget(m_noticeFailure);
    // A child of the strip itself, not of the progress or failure part, so it shows with either of
    // them.
    m_earlierAnswer = new ToneLabel(TextRole::sheetFinePrint, Tone::secondary, m_notice);
    m_earlierAnswer->setObjectName(QStringLiteral("earlierAnswer"));
    notice->addWidget(m_earlierAnswer);
    root->addWidget(m_notice);

    // The answer, scrolling, padded inside its scroll area.
    m_answer = new MarkdownAdviceView(this);
    m_answer->setObjectName(QStringLiteral("answer"));
    m_answer->document()->setDocumentMargin(22);
    // The answer, the progress and the failure each have stretch 1, while header, notice and
    // footer have none. As hidden widgets are skipped, the visible area takes all the height left
    // over.
    root->addWidget(m_answer, 1);

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    auto* progress = new QVBoxLayout(m_progress);
    progress->setSpacing(10);
    // Together with the equal stretch at the end, this centres the indicator and its label
    // vertically; the failure area does the same.
    progress->addStretch(1);
    progress->addWidget(new BusyIndicator(m_progress), 0, Qt::AlignHCenter);
    m_progressLabel = new ToneLabel(TextRole::sheetBody, Tone::secondary, m_progress);
    progress->addWidget(m_progressLabel, 0, Qt::AlignHCenter);
    progress->addStretch(1);
    root->addWidget(m_progress, 1);

    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("failure"));
    auto* failure = new QVBoxLayout(m_failure);
    failure->setSpacing(8);
    failure->addStretch(1);
    failure->addWidget(ToneLabel::symbol("exclamationmark.triangle", 34, QFont::Normal, Tone::secondary, m_failure), 0,
                       Qt::AlignHCenter);
    m_failureTitle = new ToneLabel(TypeScale::heading.demiBold(), Tone::primary, m_failure);
    failure->addWidget(m_failureTitle, 0, Qt::AlignHCenter);
    // Narrowed by a holder's margins: placed with an alignment, a wrapping label would be cut to one
    // line, and a selectable label ignores its own margins.
    auto* messageHolder = new QWidget(m_failure);
    auto* message = new QHBoxLayout(messageHolder);
    message->setContentsMargins(90, 0, 90, 0);
    m_failureMessage = new ToneLabel(TextRole::sheetBody, Tone::secondary, messageHolder);
    m_failureMessage->setObjectName(QStringLiteral("failureMessage"));
    m_failureMessage->setWordWrap(true);
    m_failureMessage->setAlignment(Qt::AlignHCenter);
    m_failureMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->addWidget(m_failureMessage, 1);
    // Added without an alignment, unlike its neighbours, so that the holder spans the full width
    // and its margins set the line length.
    failure->addWidget(messageHolder);
    failure->addSpacing(6);
    m_openSettings = new SheetButton(QString(), SheetButton::Style::bordered, m_failure);
    m_openSettings->setObjectName(QStringLiteral("openSettingsButton"));
    failure->addWidget(m_openSettings, 0, Qt::AlignHCenter);
    failure->addStretch(1);
    root->addWidget(m_failure, 1);

    auto* footer = new SheetFooter(this);
    auto* bar = new QHBoxLayout(footer);
    bar->setContentsMargins(18, 18, 18, 18);
    bar->setSpacing(8);
    m_usage = new ToneLabel(TextRole::sheetFinePrint, Tone::secondary, footer);
    m_usage->setObjectName(QStringLiteral("usage"));
    bar->addWidget(m_usage);
    // Keeps the usage text at the left and pushes the two buttons to the right.
    bar->addStretch(1);
    m_rerun = new SheetButton(QString(), SheetButton::Style::bordered, footer);
    m_rerun->setObjectName(QStringLiteral("rerunButton"));
    m_done = new SheetButton(QString(), SheetButton::Style::prominent, footer);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setTint(AppTheme::indigo());
    bar->addWidget(m_rerun);
    bar->addWidget(m_done);
    root->addWidget(footer);

    connect(m_close, &QAbstractButton::clicked, this, [this] { m_dismiss(); });
    connect(m_done, &QAbstractButton::clicked, this, [this] { m_dismiss(); });
    // The snapshot is taken at the click, so a new run uses the scan session as it stands then,
    // not as it was for the answer on show. Progress and result come back through requestChanged.
    connect(m_rerun, &QAbstractButton::clicked, this, [this] { m_advisor.requestAIAdvice(m_scan.snapshot()); });
    // This sheet closes first; the settings sheet opens once it is gone.
    const auto openSettings = [this] {
        // The next line still reads m_advisor through `this`, and the clicked button is still
        // emitting its signal. The callback must therefore not delete the sheet on the spot; a
        // deferred deletion such as deleteLater() is fine.
        m_dismiss();
        m_advisor.setIsAISettingsPresented(true);
    };
    connect(m_openSettings, &QAbstractButton::clicked, this, openSettings);
    connect(m_noticeSettings, &QAbstractButton::clicked, this, openSettings);
}

// Sets texts, visibility and the enabled state from the content on each call, so it can run at any
// time after build() and in any order of signals.
void AIAdviceSheet::refresh() {
    m_content = aiAdviceContent(m_advisor);
    // Refers to the member just assigned, so what the widgets show and what content() returns are
    // the same value.
    const AIAdviceContent& c = m_content;
    m_title->setText(qs(c.title));
    m_subtitle->setText(qs(c.subtitle));
    m_close->setAccessibleName(qs(c.closeLabel));

    // Hiding the strip hides its children too, whatever their own flags say.
    m_notice->setVisible(c.notice != AIAdviceNotice::none);
    m_noticeProgress->setVisible(c.notice == AIAdviceNotice::progress);
    m_noticeFailure->setVisible(c.notice == AIAdviceNotice::failure);
    // The progress and failure texts go to the strip and to the large areas alike, hidden or not;
    // visibility alone decides where they are read.
    m_noticeProgressLabel->setText(qs(c.progressLabel));
    m_noticeTitle->setText(qs(c.failureTitle));
    m_noticeMessage->setText(qs(c.failureMessage));
    m_noticeSettings->setText(qs(c.openSettingsLabel));
    m_earlierAnswer->setText(qs(c.earlierAnswerLabel));
    // Three comparisons with the same value, so no two areas can be visible at once.
    m_answer->setVisible(c.area == AIAdviceArea::answer);
    m_progress->setVisible(c.area == AIAdviceArea::progress);
    m_failure->setVisible(c.area == AIAdviceArea::failure);
    // Set only while the answer is on show; in the other areas the hidden view keeps its previous
    // text.
    if (c.area == AIAdviceArea::answer) m_answer->setAnswer(qs(c.answer));
    m_progressLabel->setText(qs(c.progressLabel));
    m_failureTitle->setText(qs(c.failureTitle));
    m_failureMessage->setText(qs(c.failureMessage));
    m_openSettings->setText(qs(c.openSettingsLabel));

    m_usage->setText(qs(c.usageText));
    m_rerun->setText(qs(c.rerunLabel));
    m_rerun->setEnabled(c.canRerun);
    m_done->setText(qs(c.doneLabel));
}

} // namespace quorvane::app
