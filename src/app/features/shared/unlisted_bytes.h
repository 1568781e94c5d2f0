#pragma once

#include <string>
#include <string_view>

#include <QColor>

// Bytes the type views can place under no file category: what a roll-up read from an older
// snapshot folds, or what a folder holds beyond its listed children. They are shown as one entry of
// their own, never under a category they may not belong to.
namespace quorvane::app::UnlistedBytes {

// Where a category's raw value would stand (an identifier, a memo key): no category has this one.
inline constexpr std::string_view kRawValue = "unlisted";

// "nicht einzeln erfasst", through the string table.
std::string title();
// A neutral grey, the same in every palette.
QColor color();
std::string_view symbol() noexcept;
// Why such an entry does not open when it is double-clicked, through the string table.
std::string notOpenableNote();

} // namespace quorvane::app::UnlistedBytes
