#pragma once

#include <QFont>

// The action plan sheet's sizes and gaps that its widgets use beside the pure layouts.
namespace quorvane::app {

// The width a band or a row reports before it is laid out.
inline constexpr int kPlanNominalWidth = 900;
inline constexpr int kPlanRowNominalWidth = 600;
inline constexpr int kPlanRowMinimumWidth = 200;

// The header's column: symbol and title, summary, checksum switch, sampling note.
inline constexpr int kPlanHeaderLineGap = 5;
inline constexpr int kPlanTitleSymbolGap = 8;
inline constexpr int kPlanTitleSymbol = 20;
inline constexpr int kPlanChecksumLift = 2;

// A step: the numbered badge, then title and detail.
inline constexpr double kPlanStepPadding = 8; // above and below
inline constexpr double kPlanStepBadge = 27;
inline constexpr double kPlanStepBadgeGap = 12;
inline constexpr double kPlanStepTextLeft = kPlanStepBadge + kPlanStepBadgeGap;
inline constexpr double kPlanStepTitleDetailGap = 3;
inline constexpr double kPlanStepTagGap = 6;
inline constexpr float kPlanStepBadgeFillAlpha = 0.15f;

// A target row: symbol, path over its count line, tag at the right.
inline constexpr double kPlanTargetPadding = 9;
inline constexpr double kPlanTargetSymbol = 14;
inline constexpr double kPlanTargetSymbolTop = 10;
inline constexpr double kPlanTargetTextLeft = kPlanTargetPadding + kPlanTargetSymbol + kPlanTargetPadding;
inline constexpr double kPlanTargetPathCountGap = 2;
inline constexpr double kPlanTargetCountHeight = 14;
inline constexpr double kPlanTargetTagTop = 11;
inline constexpr double kPlanTargetTagHeight = 12;
inline constexpr double kPlanTargetTagGap = 12; // the text to the tag
inline constexpr double kPlanTargetRadius = 8;
inline constexpr double kPlanTargetFocusWidth = 1.5;
inline constexpr double kPlanDisabledTargetOpacity = 0.6;

// The narrowest a step's or a target's text gets, however narrow the sheet.
inline constexpr double kPlanMinimumTextWidth = 40;
// The height a wrapped text is measured in: more than any text takes.
inline constexpr double kPlanUnboundedHeight = 1e6;

// The method picker's segments.
inline constexpr int kPlanPickerHeight = 26;
inline constexpr double kPlanPickerSegmentPadding = 24; // beside the widest label, both sides together
inline constexpr double kPlanPickerRadius = 7;
inline constexpr double kPlanPickerSegmentInset = 2;
inline constexpr double kPlanPickerSegmentRadius = 5;
inline constexpr double kPlanPickerLabelPadding = 8;
inline constexpr float kPlanPickerFrameAlpha = 0.14f;
inline constexpr double kPlanPickerFocusWidth = 2;
inline constexpr double kPlanDisabledPickerOpacity = 0.5;

// The plan area's sections and the blocks below it.
inline constexpr int kPlanMargin = 22;
inline constexpr int kPlanStepsHeadingGap = 12;
inline constexpr int kPlanTargetsBottom = 14;
inline constexpr int kPlanTargetsSpacing = 9;
inline constexpr int kPlanBelowPlanSide = 18;
inline constexpr int kPlanBelowPlanBottom = 10;
inline constexpr int kPlanPreparedSpacing = 10;
// The copies' list is as high as this many rows at most; more scroll inside it.
inline constexpr int kPlanVisibleTargets = 4;

} // namespace quorvane::app
