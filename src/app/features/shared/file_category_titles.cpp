/*
 * Maps file categories to their display titles through a switch and the string lookup, and
 * supplies the fixed list of categories for the type filter.
 */
#include "app/features/shared/file_category_titles.h"

#include "engine/text/qv_strings.h"

namespace quorvane::app {

std::string typeClusterTitle(FileCategory category) {
    // Kept when the value matches no enumerator, so the lookup below never gets a null pointer.
    const char* title = "Sonstiges";
    switch (category) {
    case FileCategory::photos:
        title = "Fotos";
        break;
    case FileCategory::video:
        title = "Video";
        break;
    case FileCategory::audio:
        title = "Audio";
        break;
    case FileCategory::documents:
        title = "Dokumente";
        break;
    case FileCategory::archives:
        title = "Archive";
        break;
    case FileCategory::developer:
        title = "Entwicklung";
        break;
    case FileCategory::applications:
        title = "Programme";
        break;
    case FileCategory::backups:
        title = "Backups";
        break;
    case FileCategory::system:
        title = "System";
        break;
    case FileCategory::other:
        title = "Sonstiges";
        break;
    case FileCategory::freeSpace:
        title = "Frei";
        break;
    }
    return QVStrings::text(title, title);
}

// The list is built on the first call and shared afterwards, so the returned reference stays valid
// between calls. Free space has a title above but no entry here; a new category has to be added in
// both places.
const std::vector<FileCategory>& typeFilterCategories() {
    static const std::vector<FileCategory> categories = {
        FileCategory::photos,   FileCategory::video,     FileCategory::audio,        FileCategory::documents,
        FileCategory::archives, FileCategory::developer, FileCategory::applications, FileCategory::backups,
        FileCategory::system,   FileCategory::other};
    return categories;
}

} // namespace quorvane::app
