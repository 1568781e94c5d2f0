/*
 * Turns the advisor model's AI settings into the texts, values and flags of the settings sheet,
 * and steps the token budget. The chosen provider splits the work: "disabled" yields a short
 * explanatory card, any other provider yields the form with model, address, key, budget and
 * privacy note. Each branch also sets the matching sheet height. The warning is filled in after
 * the split because it depends on whether the form is shown.
 */
#include "app/features/ai/ai_settings_content.h"

#include <algorithm>

#include "app/core/shown_text.h"
#include "app/state/advisor_model.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {
std::string settingsText(const char* text) { return QVStrings::text(text, text); }
} // namespace

// The guard in each direction skips the arithmetic for a value already beyond that end, and the
// clamp then pulls it in. The largest 64-bit value stepped up is not added to and comes back as
// the maximum; the smallest stepped down comes back as the minimum.
std::int64_t steppedAITokens(std::int64_t value, bool up) noexcept {
    // Saturating, so a wild stored value cannot overflow on its way back into the range.
    const std::int64_t moved = up ? (value > kAITokenStepperMaximum ? value : value + kAITokenStepperStep)
                                  : (value < kAITokenStepperMinimum ? value : value - kAITokenStepperStep);
    // Also trims an ordinary step that overshoots, so stepping up at the maximum returns the
    // maximum.
    return std::clamp(moved, kAITokenStepperMinimum, kAITokenStepperMaximum);
}

AISettingsContent aiSettingsContent(const AdvisorModel& advisor) {
    AISettingsContent content;
    content.title = settingsText("KI-Berater");
    content.subtitle = settingsText("Optionale Einordnung · der deterministische Scan bleibt maßgeblich");
    content.closeLabel = settingsText("Schließen");

    content.providerLabel = settingsText("Provider");
    for (const AIProviderKind kind : allAIProviderKinds()) {
        const std::string providerTitle = title(kind);
        // The provider's title is itself the lookup text, so changing a title also changes what is
        // looked up for it.
        content.providers.push_back({kind, QVStrings::text(providerTitle, providerTitle)});
    }
    content.provider = advisor.aiProvider();

    // In this branch the model, address, key and budget are not read from the advisor; those
    // members keep their initial values and mean nothing while showsFields is unset.
    if (content.provider == AIProviderKind::disabled) {
        content.showsCard = true;
        content.cardSymbol = "sparkles";
        content.cardTitle = settingsText("KI bleibt optional");
        content.cardText =
            settingsText("Für lokale Verarbeitung Ollama oder LM Studio wählen – alternativ einen eigenen OpenAI- oder "
                         "Anthropic-Schlüssel verwenden. Scan, Duplikatprüfung und Sicherheitsentscheidungen bleiben "
                         "immer lokal und deterministisch.");
        content.height = kAISettingsSheetCardHeight;
    } else {
        content.showsFields = true;
        content.modelLabel = settingsText("Modell");
        content.model = advisor.aiModel();
        content.addressLabel = settingsText("Adresse");
        content.address = advisor.aiBaseURL();

        content.hasStoredKey = advisor.aiHasStoredKey();
        // For a provider that needs no key, the key texts and the remove action stay unset, even
        // though hasStoredKey is still filled in.
        content.showsKeyField = requiresAPIKey(content.provider);
        if (content.showsKeyField) {
            // With a stored key the title tells the user that an empty field keeps it. Taking the
            // key away is therefore a separate action, offered only when there is one to remove.
            content.keyFieldTitle = content.hasStoredKey
                                        ? settingsText("Schlüssel gespeichert · leer lassen zum Behalten")
                                        : settingsText("API-Schlüssel");
            content.keyStatusText = content.hasStoredKey ? settingsText("Im Schlüsselbund dieses Macs gespeichert")
                                                         : settingsText("Kein Schlüssel gespeichert");
            content.keyStatusSymbol = content.hasStoredKey ? "checkmark.shield.fill" : "key";
            content.showsRemoveKey = content.hasStoredKey;
            if (content.showsRemoveKey) content.removeKeyLabel = settingsText("Schlüssel entfernen");
        }

        content.maximumOutputTokens = advisor.aiMaximumOutputTokens();
        // Plain digits: the budget is a count, not an amount to group.
        content.stepperTitle = QVStrings::format("Maximale Ausgabe: %lld Token", "Maximale Ausgabe: %lld Token",
                                                 {std::to_string(content.maximumOutputTokens)});
        // Strict comparisons, so each button goes dead exactly at its end of the range. A stored
        // value above the maximum leaves only the decrement enabled, and one step through
        // steppedAITokens() brings it back into the range.
        content.canDecrementTokens = content.maximumOutputTokens > kAITokenStepperMinimum;
        content.canIncrementTokens = content.maximumOutputTokens < kAITokenStepperMaximum;

        content.pathHintsLabel = settingsText("Abgekürzte Pfadhinweise mitsenden");
        content.includesPathHints = advisor.aiIncludesPathHints();
        // The note has to follow the path hint setting, because it tells the user what leaves the
        // machine. The limit of 20 names is written into both texts and must be kept in step with
        // what is sent.
        content.privacyNote =
            content.includesPathHints
                ? settingsText("Der Provider erhält bis zu 20 Elementnamen mit Pfadhinweisen. Dateiinhalte und der "
                               "vollständige Baum bleiben lokal.")
                : settingsText("Empfohlen: Nur aggregierte KPIs und bis zu 20 Elementnamen verlassen die App. Pfade, "
                               "Dateiinhalte und der vollständige Baum bleiben lokal.");
        content.height = kAISettingsSheetFormHeight;
    }

    // The card is the only thing under the picker while no provider is chosen: an error left over from
    // the provider just switched off would only crowd the short sheet. The model keeps it.
    if (content.showsFields && advisor.aiErrorMessage()) content.warning = shownMessage(*advisor.aiErrorMessage());
    // Set for both layouts, card and form alike, as are the two button labels.
    content.footerNote = settingsText("Die KI führt niemals Bereinigungen aus");
    content.cancelLabel = settingsText("Abbrechen");
    content.saveLabel = settingsText("Speichern");
    return content;
}

} // namespace quorvane::app
