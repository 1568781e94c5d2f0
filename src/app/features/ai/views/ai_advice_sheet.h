#pragma once

#include <functional>

#include "app/features/ai/ai_advice_content.h"
#include "app/features/shared/views/sheet_chrome_views.h"

namespace quorvane::app {

class MarkdownAdviceView;
class AdvisorModel;
class ScanSession;

namespace ai_detail {
class ToneLabel;
}

// The advisor's last answer, or the progress of the first request, or why the advisor is not
// available with a way to its settings. A later request's failure or progress stands above the
// answer, which is then labelled as the earlier one. Keeps no state of its own; runs a request only
// on "Erneut ausführen".
class AIAdviceSheet final : public SheetSurface {
    Q_OBJECT

public:
    // Asks again for the scan session's snapshot.
    AIAdviceSheet(AdvisorModel& advisor, const ScanSession& scan, std::function<void()> dismiss,
                  QWidget* parent = nullptr);

    const AIAdviceContent& content() const noexcept { return m_content; }
    QSize sizeHint() const override;

private:
    void build();
    void refresh();

    AdvisorModel& m_advisor;
    const ScanSession& m_scan;
    std::function<void()> m_dismiss;
    AIAdviceContent m_content;

    ai_detail::ToneLabel* m_title = nullptr;
    ai_detail::ToneLabel* m_subtitle = nullptr;
    SheetCloseButton* m_close = nullptr;
    QWidget* m_notice = nullptr;
    QWidget* m_noticeProgress = nullptr;
    ai_detail::ToneLabel* m_noticeProgressLabel = nullptr;
    QWidget* m_noticeFailure = nullptr;
    ai_detail::ToneLabel* m_noticeTitle = nullptr;
    ai_detail::ToneLabel* m_noticeMessage = nullptr;
    SheetButton* m_noticeSettings = nullptr;
    ai_detail::ToneLabel* m_earlierAnswer = nullptr;
    MarkdownAdviceView* m_answer = nullptr;
    QWidget* m_progress = nullptr;
    ai_detail::ToneLabel* m_progressLabel = nullptr;
    QWidget* m_failure = nullptr;
    ai_detail::ToneLabel* m_failureTitle = nullptr;
    ai_detail::ToneLabel* m_failureMessage = nullptr;
    SheetButton* m_openSettings = nullptr;
    ai_detail::ToneLabel* m_usage = nullptr;
    SheetButton* m_rerun = nullptr;
    SheetButton* m_done = nullptr;
};

} // namespace quorvane::app
