/*
 * Turns the advisor model's current state into the texts and flags of the advice sheet. A held
 * answer decides the layout: with one, a failure or running request becomes a notice above it;
 * without one, it fills the whole area. The model is only read, so the content has to be built
 * again after it changes.
 */
#include "app/features/ai/ai_advice_content.h"

#include "app/core/shown_text.h"
#include "app/design/abbreviated_date.h"
#include "app/state/advisor_model.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {
std::string adviceText(const char* text) { return QVStrings::text(text, text); }

// Keeps "not reported" apart from zero: a count of 0 prints "0", a missing one prints a dash.
std::string countText(const std::optional<std::int64_t>& count) {
    return count ? std::to_string(*count) : std::string("\u2014");
}
} // namespace

std::string aiAdviceUsageText(const std::optional<AIAdviceResult>& advice) {
    if (!advice) return adviceText("KI-Empfehlungen sind nicht maßgeblich und können keine Dateien verändern.");
    return QVStrings::format("ai.usage", "Nutzung: %@ Eingabe- · %@ Ausgabe-Token",
                             {countText(advice->usage.inputTokens), countText(advice->usage.outputTokens)});
}

AIAdviceContent aiAdviceContent(const AdvisorModel& advisor) {
    AIAdviceContent content;
    content.title = adviceText("KI-Berater");
    content.titleSymbol = "sparkles";
    content.closeLabel = adviceText("Schließen");

    const std::optional<AIAdviceResult>& advice = advisor.aiAdvice();
    const std::optional<std::string>& error = advisor.aiErrorMessage();
    // Dereferences the error, so it may be called only where one is held; both calls below stand
    // inside such a check.
    const auto showFailure = [&] {
        content.failureTitle = adviceText("Berater nicht verfügbar");
        content.failureSymbol = "exclamationmark.triangle";
        // The provider's or the system's words: outside text, its controls shown as marks.
        content.failureMessage = shownMessage(*error);
        content.openSettingsLabel = adviceText("Einstellungen öffnen");
    };
    const auto showProgress = [&] { content.progressLabel = adviceText("Kompakte Analyse wird vorbereitet …"); };
    if (advice) {
        content.subtitle = title(advice->provider) + " \u00B7 " + advice->model;
        content.area = AIAdviceArea::answer;
        content.answer = advice->text;
        // The failure comes first: a request refused at once leaves no progress to show.
        if (error) {
            content.notice = AIAdviceNotice::failure;
            showFailure();
        } else if (advisor.isRequestingAIAdvice()) {
            content.notice = AIAdviceNotice::progress;
            showProgress();
        }
        // Once a later request failed or runs, the answer shown is no longer the latest outcome.
        if (content.notice != AIAdviceNotice::none) {
            // Dated by the answer's own creation time, not by the later request. The notice must
            // be settled before this point.
            content.earlierAnswerLabel =
                QVStrings::format("ai.advice.earlier", "Frühere Antwort vom %@",
                                  {abbreviatedDateTime(advice->createdAt, interfaceDateLocale()).toStdString()});
        }
    } else {
        content.subtitle = advisor.aiProviderStatus();
        if (error) {
            content.area = AIAdviceArea::failure;
            showFailure();
        } else {
            content.area = AIAdviceArea::progress;
            showProgress();
        }
    }

    content.usageText = aiAdviceUsageText(advice);
    content.rerunLabel = adviceText("Erneut ausführen");
    // Depends on the request alone: an error shown while a request still runs leaves this false,
    // and a held error without one permits another try.
    content.canRerun = !advisor.isRequestingAIAdvice();
    content.doneLabel = adviceText("Fertig");
    return content;
}

} // namespace quorvane::app
