#pragma once

// The batch plan sheet's sizes and gaps: its cards and the blocks around the list.
namespace quorvane::app {

// A card in the list.
inline constexpr double kBatchSide = 18;        // the list's margin at the left and right
inline constexpr double kBatchCardPadding = 12; // inside a card
inline constexpr double kBatchGap = 10;         // between cards
inline constexpr double kBatchCardRadius = 10;
inline constexpr double kBatchTitleRow = 20;
inline constexpr double kBatchField = 24;
inline constexpr double kBatchFieldGap = 8;
inline constexpr double kBatchCaptionWidth = 150;
inline constexpr double kBatchMethodFieldWidth = 300; // at most
inline constexpr double kBatchSymbolWidth = 18;
inline constexpr int kBatchSymbolPixels = 14;
inline constexpr double kBatchTitleLeft = 26; // from the card's padding, past the symbol
inline constexpr double kBatchSavingsWidth = 110;
inline constexpr double kBatchTitleGap = 8; // the title to the risk badge, and to the savings

// A picker field.
inline constexpr double kBatchFieldRadius = 6;
inline constexpr int kBatchChevronPixels = 12;
inline constexpr float kBatchFieldFrameAlpha = 0.16f;
inline constexpr float kBatchDarkFieldFillAlpha = 0.06f;
inline constexpr float kBatchDisabledAlpha = 0.45f;

// The header, the status block and the footer.
inline constexpr int kBatchHeaderLeft = 22;
inline constexpr int kBatchHeaderTop = 20;
inline constexpr int kBatchHeaderRight = 18;
inline constexpr int kBatchHeaderBottom = 14;
inline constexpr int kBatchHeaderSpacing = 12;
inline constexpr int kBatchHeaderLineGap = 4;
inline constexpr int kBatchBlockSide = 18;
inline constexpr int kBatchFooterPadding = 14;
inline constexpr int kBatchFooterSpacing = 10;
inline constexpr int kBatchStatusPadding = 10;
inline constexpr int kBatchStatusSpacing = 9;
inline constexpr int kBatchAcknowledgementGap = 4; // the box to its text

} // namespace quorvane::app
