#include "app/services/app_data_locations.h"

#include "engine/platform/data_folder.h"

namespace quorvane::app {

const AppDataLocations& AppDataLocations::standard() {
    static const AppDataLocations locations{platform::dataFolderFile("scan-index.sqlite"),
                                            platform::dataFolderFile("content-hashes.sqlite")};
    return locations;
}

} // namespace quorvane::app
