#pragma once

// What a journal write cut short leaves in the journal folder.
namespace quorvane::journalleftovers {

// Removes what a journal write left when the process ended between making its temporary file and
// the rename: regular files ".cleanup-<uuid>.json.XXXXXX" (a journal's own name, six letters or
// digits), in the folder `folderFD` itself and never through a link. Only while the folder is held
// alone (settling's lock): then no write of a run is under way, however young the file.
void removeUnfinishedWrites(int folderFD);

} // namespace quorvane::journalleftovers
