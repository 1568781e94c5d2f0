/*
 * Builds the AI settings and advice sheets in fixed states for the QA snapshots. Each builder
 * creates a host with a view model of its own, puts the wanted provider, answer or error into that
 * model's advisor, and only then constructs the sheet over it, so the sheet starts from the
 * finished state. The host is returned as a plain widget and takes sheet and model with it when it
 * is destroyed.
 */
#include "app/app/ai_sheet_snapshots.h"

#include <memory>

#include <QVBoxLayout>

#include "app/features/ai/views/ai_advice_sheet.h"
#include "app/features/ai/views/ai_settings_sheet.h"
#include "app/state/workspace_view_model.h"

namespace quorvane::app {

namespace {

// A sheet drawn alone for its snapshot, with the view model it shows, which outlives it.
class SnapshotSheetHost final : public QWidget {
public:
    explicit SnapshotSheetHost(const WorkspaceServices& services)
        : model(std::make_unique<WorkspaceViewModel>(services)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Members are destroyed before the QWidget base deletes its child widgets, so without this the
    // model would be gone while the sheet still refers to it. If nothing was held, the delete acts
    // on null and does nothing.
    ~SnapshotSheetHost() override {
        delete sheet;
        sheet = nullptr;
    }
    // The layout reparents the content to the host, which thereby owns it. Meant for one call per
    // host, since the destructor deletes only the sheet held last ahead of the model.
    void hold(QWidget* content) {
        sheet = content;
        layout()->addWidget(content);
    }

    std::unique_ptr<WorkspaceViewModel> model;
    QWidget* sheet = nullptr;
};

// A short answer with each construct the view styles.
constexpr const char* kSnapshotAnswer =
    "## Fazit\n"
    "Der Ordner **Projekte** belegt mit 214 GB den größten Teil; `node_modules` und Build-Ordner machen davon "
    "rund 38 GB aus.\n"
    "\n"
    "1. Duplikate in *Fotos/Export* prüfen: 12,4 GB logische Überschneidung.\n"
    "2. Alte Build-Ordner (`target/`, `build/`) neu erzeugen lassen statt sichern.\n"
    "   - Vor jeder Änderung lokal erneut prüfen und ausdrücklich bestätigen.\n"
    "\n"
    "| Ordner | Größe | Anteil |\n"
    "|---|--:|--:|\n"
    "| Projekte | 214 GB | 46 % |\n"
    "| Fotos/Export | 12,4 GB | 3 % |\n"
    "\n"
    "Mehr dazu: [Handbuch](https://example.com/handbuch)\n"
    "\n"
    "> Die App führt nichts aus, was du nicht bestätigst.";

// With openAI false the advisor stays as the services set it up; with true it shows the OpenAI
// provider together with the missing key message.
std::unique_ptr<QWidget> settingsSnapshot(const QASnapshotFixtures& fixtures, bool openAI) {
    auto host = std::make_unique<SnapshotSheetHost>(fixtures.services);
    WorkspaceViewModel& model = *host->model;
    if (openAI) {
        model.advisor().selectAIProvider(AIProviderKind::openAI);
        model.advisor().setAIErrorMessage(AIAdvisorError::missingAPIKey().description());
    }
    host->hold(new AISettingsSheet(model.advisor(), [] {}));
    return host;
}

// The answer alone, the failure alone, or a failure after the answer (shown above it).
enum class AdviceState { answered, failed, failedAfterAnswer };

// The two conditions overlap on purpose: answered passes only the first, failed only the second,
// and failedAfterAnswer both, which leaves an answer and an error in the advisor together.
std::unique_ptr<QWidget> adviceSnapshot(const QASnapshotFixtures& fixtures, AdviceState state) {
    auto host = std::make_unique<SnapshotSheetHost>(fixtures.services);
    WorkspaceViewModel& model = *host->model;
    model.advisor().selectAIProvider(AIProviderKind::ollama);
    if (state != AdviceState::failed) {
        AIAdviceResult result;
        result.provider = AIProviderKind::ollama;
        result.model = "gemma3";
        result.text = kSnapshotAnswer;
        result.usage = {1834, 412};
        // Taken from the fixtures and not from the clock, so the date shown does not change from
        // run to run.
        result.createdAt = fixtures.time;
        model.advisor().setAIAdvice(result);
    }
    if (state != AdviceState::answered) {
        model.advisor().setAIErrorMessage(
            AIAdvisorError::transport("Verbindung zu 127.0.0.1:11434 abgelehnt").description());
    }
    host->hold(new AIAdviceSheet(model.advisor(), model.scanSession(), [] {}));
    return host;
}

} // namespace

// An entry already stored under one of these keys is replaced. The key "sheet-ai-advice-" also
// begins the failed and earlier keys, so a row name for those matches two prefixes.
void addAISheetSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders) {
    builders["sheet-ai-settings-off-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return settingsSnapshot(fixtures, false);
    };
    builders["sheet-ai-settings-openai-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return settingsSnapshot(fixtures, true);
    };
    builders["sheet-ai-advice-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return adviceSnapshot(fixtures, AdviceState::answered);
    };
    builders["sheet-ai-advice-failed-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return adviceSnapshot(fixtures, AdviceState::failed);
    };
    builders["sheet-ai-advice-earlier-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return adviceSnapshot(fixtures, AdviceState::failedAfterAnswer);
    };
}

} // namespace quorvane::app
