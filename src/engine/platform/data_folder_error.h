#pragma once

#include "engine/support/platform_error.h"

namespace quorvane {

// A folder or file of the data folder could not be created: "<operation> '<path>': <system text>".
class DataFolderError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

} // namespace quorvane
