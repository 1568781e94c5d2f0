#pragma once

// The quick cleanup sheet's sizes and gaps beside the columns (QuickCleanupColumns).
namespace quorvane::app {

// The sheet.
inline constexpr int kQuickIdealWidth = 1080;
inline constexpr int kQuickIdealHeight = 720;
inline constexpr int kQuickMinimumWidth = 900;
inline constexpr int kQuickMinimumHeight = 580;

// A row: card, checkbox, the group's name over its count line, the fields.
inline constexpr double kQuickRowMinimumContent = 38; // also a field's height
inline constexpr double kQuickRowSpacing = 8;         // below each card
inline constexpr double kQuickCardRadius = 10;
inline constexpr double kQuickFocusWidth = 1.5;
inline constexpr double kQuickCheckboxBox = 22;
inline constexpr int kQuickCheckboxPixels = 15;
inline constexpr int kQuickNameLines = 2;
inline constexpr int kQuickKeeperPathLines = 2;
inline constexpr double kQuickNameCountGap = 3;
inline constexpr double kQuickKeeperFieldPadding = 12; // above and below the path's two lines together
inline constexpr double kQuickFieldRadius = 8;
inline constexpr int kQuickFieldSymbolPixels = 12;
inline constexpr int kQuickChevronPixels = 8;

// A menu entry's symbol.
inline constexpr int kQuickMenuIcon = 16;
inline constexpr int kQuickMenuIconPixels = 14;

// The header.
inline constexpr int kQuickHeaderPadding = 22;
inline constexpr int kQuickHeaderSpacing = 16;
inline constexpr int kQuickHeaderLineGap = 5;
inline constexpr int kQuickTitleSymbolGap = 8;
inline constexpr int kQuickTitleSymbol = 19;

// The column titles and their select-all button.
inline constexpr int kQuickTableHeaderHeight = 36;
inline constexpr int kQuickSelectAllBox = 22;
inline constexpr int kQuickSelectAllPixels = 13;
inline constexpr double kQuickSelectAllRadius = 4;

// A one-point rule: its colour's opacity in each scheme.
inline constexpr float kQuickRuleDarkAlpha = 0.08f;
inline constexpr float kQuickRuleLightAlpha = 0.075f;

// The list's room below its last row, beside the last item's own spacing.
inline constexpr int kQuickListBottom = 8;

// The footer.
inline constexpr int kQuickFooterPadding = 18;
inline constexpr int kQuickFooterSpacing = 10;
inline constexpr int kQuickProgressSpacing = 4;
inline constexpr int kQuickProgressBarHeight = 6;
inline constexpr int kQuickProofSpacing = 4;

} // namespace quorvane::app
