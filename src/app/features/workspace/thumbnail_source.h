#pragma once

#include <optional>
#include <string>

#include <QImage>

namespace quorvane::app {

// Where thumbnails come from: the image of a media file, or nothing (not made yet, or cannot be).
class ThumbnailSource {
public:
    virtual ~ThumbnailSource() = default;
    virtual std::optional<QImage> thumbnail(const std::string& path) = 0;
};

} // namespace quorvane::app
