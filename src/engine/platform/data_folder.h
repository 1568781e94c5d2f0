#pragma once

#include <string>
#include <string_view>

// The Quorvane data folder and the private files in it. Scan histories and digest caches name the
// user's paths, so the folder is created for the owner alone (0700) and new databases 0600.
namespace quorvane::platform {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; "/Quorvane" inside it.
std::string dataFolder();

// The path of a file in the data folder, e.g. dataFolderFile("scan-index.sqlite").
std::string dataFolderFile(std::string_view fileName);

// Creates the folder and every missing folder above it with mode 0700; an existing folder (or a
// link to one) is fine and keeps its mode. Throws DataFolderError.
void createPrivateFolders(const std::string& path);

// Creates the file empty with mode 0600 when it does not exist; an existing file is left alone.
// Throws DataFolderError.
void createPrivateFile(const std::string& path);

// Refuses (DataFolderError, before anything is created) a path that names anything but a regular
// file: a FIFO, device, socket or folder. Otherwise the folder that holds the file is created as by
// createPrivateFolders (throws DataFolderError), then the file as by createPrivateFile where the
// folder takes one; where it does not, the database's own open reports it. The one way a database
// file of ours comes into being.
void preparePrivateDatabaseFile(const std::string& path);

} // namespace quorvane::platform
