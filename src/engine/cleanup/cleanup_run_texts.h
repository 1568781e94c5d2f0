#pragma once

#include <string_view>

// The words a run and its settling write into a journal's entries, and the one name of the
// heldAside type a trash's emptying writes, shared by the rooms that write or read them.
namespace quorvane::cleanuptexts {

inline constexpr const char* kHeldAsidePrefix = " Das Objekt liegt unter: ";
inline constexpr const char* kInterruptedPrefix = "Die Ausführung wurde unterbrochen.";
inline constexpr const char* kInterruptedRestored =
    "Die Ausführung wurde unterbrochen. Das Objekt liegt wieder unter seinem Namen.";
inline constexpr const char* kInterruptedGone =
    "Die Ausführung wurde unterbrochen. Das Objekt liegt weder unter seinem Namen noch unter dem privaten Namen.";
inline constexpr const char* kInterruptedContentsRestored =
    "Die Ausführung wurde unterbrochen. Was sie zurückgehalten hatte, liegt wieder im Papierkorb.";
// The heldAside record of a trash being emptied: its private folder holds items of files/ under their
// own names, never more than the one being removed.
inline constexpr std::string_view kHeldContentsType = "contents";

} // namespace quorvane::cleanuptexts
