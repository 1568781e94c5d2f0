#pragma once

#include <string>
#include <string_view>

// How a trash is laid out and spelt, in the one place every reader and writer of a trash takes it
// from (the walk, the preparations, the mover, the emptying and the settling): a trash folder holds
// files/ (the items, each under a single name) and info/ (for each item NAME its record
// NAME.trashinfo). The home trash is "Trash"; at the top of a mounted file system this user's is
// ".Trash-<uid>", or "<uid>" inside a shared sticky ".Trash".
namespace quorvane::platform::trash_names {

inline constexpr std::string_view kFiles = "files";
inline constexpr std::string_view kInfo = "info";
inline constexpr std::string_view kInfoSuffix = ".trashinfo";
inline constexpr std::string_view kHomeTrash = "Trash";
inline constexpr std::string_view kSharedTrash = ".Trash";
inline constexpr std::string_view kVolumeTrashPrefix = ".Trash-";

// "files" and "info" as C strings, for the *at calls.
inline constexpr const char* kFilesName = "files";
inline constexpr const char* kInfoName = "info";
inline constexpr const char* kSharedTrashName = ".Trash";

// The record's name in info/ for the item NAME in files/.
inline std::string infoNameOf(std::string_view itemName) {
    std::string out(itemName);
    out.append(kInfoSuffix);
    return out;
}

// The item's name in files/ a record name in info/ stands for; empty for a name that is no record.
inline std::string_view itemNameOfRecord(std::string_view recordName) {
    if (recordName.size() <= kInfoSuffix.size() || !recordName.ends_with(kInfoSuffix)) {
        return {};
    }
    return recordName.substr(0, recordName.size() - kInfoSuffix.size());
}

// This user's trash at the top of a mounted file system: ".Trash-<uid>".
inline std::string volumeTrashName(std::string_view uid) {
    std::string out(kVolumeTrashPrefix);
    out.append(uid);
    return out;
}

// `trashFolder`/files and `trashFolder`/files/NAME.
inline std::string filesFolderOf(std::string_view trashFolder) {
    std::string out(trashFolder);
    out.push_back('/');
    out.append(kFiles);
    return out;
}

inline std::string infoFolderOf(std::string_view trashFolder) {
    std::string out(trashFolder);
    out.push_back('/');
    out.append(kInfo);
    return out;
}

inline std::string itemPathIn(std::string_view trashFolder, std::string_view itemName) {
    std::string out = filesFolderOf(trashFolder);
    out.push_back('/');
    out.append(itemName);
    return out;
}

// `trashFolder`/info/NAME.trashinfo.
inline std::string recordPathIn(std::string_view trashFolder, std::string_view itemName) {
    std::string out = infoFolderOf(trashFolder);
    out.push_back('/');
    out.append(infoNameOf(itemName));
    return out;
}

// Whether `name` is one name in files/: no slash, not "." or "..", not empty.
inline bool isSingleName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

} // namespace quorvane::platform::trash_names
