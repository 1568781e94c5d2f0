#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

class QPainter;

namespace quorvane::app {

// Where thumbnails come from: the image of a media file, or nothing (not made yet, or cannot be).
class ThumbnailSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ThumbnailSource() override = default;
    // Answers at once; a miss may start making the image, announced by thumbnailArrived.
    virtual std::optional<QImage> thumbnail(const std::string& path) = 0;
    // Whether the image of `path` is being made now: asked for and not answered yet.
    virtual bool isMaking(const std::string& path) const {
        (void)path;
        return false;
    }

signals:
    // The image of `path` is now available.
    void thumbnailArrived(const QString& path);
};

// Paints the thumbnail of `path` over `frame`: the image as it is now, filling the frame with its
// aspect kept and centred (the caller clips), nothing while there is none. True when painted.
bool paintMediaThumbnail(QPainter& painter, const QRectF& frame, ThumbnailSource* source, const std::string& path);

} // namespace quorvane::app
