/*
 * Appends fixed names to one data folder; a later change of the environment shows in current() but
 * no longer in standard() once that has been used.
 */
#include "app/services/app_data_locations.h"

#include "engine/platform/data_folder.h"

namespace quorvane::app {

AppDataLocations AppDataLocations::current() {
    const std::string folder = platform::dataFolder();
    return AppDataLocations{folder + "/scan-index.sqlite", folder + "/content-hashes.sqlite", folder,
                            folder + "/Cleanup Journals"};
}

const AppDataLocations& AppDataLocations::standard() {
    static const AppDataLocations locations = current();
    return locations;
}

} // namespace quorvane::app
