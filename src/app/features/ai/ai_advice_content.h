#pragma once

#include <optional>
#include <string>

#include "engine/ai/ai_advisor_client.h"

namespace quorvane::app {

class AdvisorModel;

inline constexpr int kAIAdviceSheetWidth = 680;
inline constexpr int kAIAdviceSheetHeight = 560;

// What fills the advice sheet's middle: the answer whenever there is one, else the progress while no
// error is held, else the failure. Whether a request runs plays no part.
enum class AIAdviceArea { answer, progress, failure };
// What stands above a held answer: nothing while it is the latest outcome, the failure (or refusal)
// that followed it, or the progress of the request running after it.
enum class AIAdviceNotice { none, progress, failure };

struct AIAdviceContent {
    std::string title;
    std::string titleSymbol;
    std::string closeLabel;
    // "<provider title> · <model>" of the answer, else the advisor's provider status.
    std::string subtitle;

    AIAdviceArea area = AIAdviceArea::progress;
    // Above the answer (area answer only): a failure or the progress, in the texts below.
    AIAdviceNotice notice = AIAdviceNotice::none;
    // "Frühere Antwort vom <date, time>" over an answer once a later request failed, was refused or
    // runs; empty while the answer is the latest outcome.
    std::string earlierAnswerLabel;
    // The answer as Markdown (answer), the progress label (progress, or the progress notice).
    std::string answer;
    std::string progressLabel;
    // The failure view or notice (failure): title, symbol, the error verbatim and its one action.
    std::string failureTitle;
    std::string failureSymbol;
    std::string failureMessage;
    std::string openSettingsLabel;

    std::string usageText;
    std::string rerunLabel;
    bool canRerun = true;
    std::string doneLabel;

    bool operator==(const AIAdviceContent&) const = default;
};

// The footer line: the not-authoritative note before an answer, else "ai.usage" with each count in
// plain digits or "—" where the provider reported none.
std::string aiAdviceUsageText(const std::optional<AIAdviceResult>& advice);

AIAdviceContent aiAdviceContent(const AdvisorModel& advisor);

} // namespace quorvane::app
