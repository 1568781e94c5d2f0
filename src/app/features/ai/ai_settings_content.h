#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ai/ai_provider_kind.h"

namespace quorvane::app {

class AdvisorModel;

// The answer budget's range and step on the settings sheet's stepper.
inline constexpr std::int64_t kAITokenStepperMinimum = 200;
inline constexpr std::int64_t kAITokenStepperMaximum = 1200;
inline constexpr std::int64_t kAITokenStepperStep = 100;

// One step of the stepper from the value shown: clamp(value ± step, minimum, maximum). A stored value
// outside the range stays shown as it is until the first step brings it in.
std::int64_t steppedAITokens(std::int64_t value, bool up) noexcept;

// The settings sheet's sizes: one width, two heights by the form's shape.
inline constexpr int kAISettingsSheetWidth = 590;
inline constexpr int kAISettingsSheetCardHeight = 350;
inline constexpr int kAISettingsSheetFormHeight = 530;

struct AIProviderChoice {
    AIProviderKind kind = AIProviderKind::disabled;
    std::string title;
    bool operator==(const AIProviderChoice&) const = default;
};

// Everything the AI settings sheet shows for the advisor's state as it stands: the texts, which rows
// exist, the values of the controls and the sheet's height.
struct AISettingsContent {
    std::string title;
    std::string subtitle;
    std::string closeLabel;

    std::string providerLabel;
    std::vector<AIProviderChoice> providers;
    AIProviderKind provider = AIProviderKind::disabled;

    // The provider `disabled`: only the picker and this card.
    bool showsCard = false;
    std::string cardSymbol;
    std::string cardTitle;
    std::string cardText;

    // Any other provider: model, address, the key rows where a key is needed, stepper, toggle, note.
    bool showsFields = false;
    std::string modelLabel;
    std::string model;
    std::string addressLabel;
    std::string address;

    bool showsKeyField = false;
    bool hasStoredKey = false;
    std::string keyFieldTitle;
    std::string keyStatusText;
    std::string keyStatusSymbol;
    bool showsRemoveKey = false;
    std::string removeKeyLabel;

    std::int64_t maximumOutputTokens = 0;
    std::string stepperTitle;
    bool canDecrementTokens = false;
    bool canIncrementTokens = false;

    std::string pathHintsLabel;
    bool includesPathHints = false;
    std::string privacyNote;

    // The advisor's error message verbatim, while there is one and the form is shown.
    std::optional<std::string> warning;

    std::string footerNote;
    std::string cancelLabel;
    std::string saveLabel;

    int width = kAISettingsSheetWidth;
    int height = kAISettingsSheetCardHeight;

    bool operator==(const AISettingsContent&) const = default;
};

AISettingsContent aiSettingsContent(const AdvisorModel& advisor);

} // namespace quorvane::app
