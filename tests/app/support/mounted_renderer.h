#pragma once

#include <memory>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPoint>
#include <QPointF>
#include <QRegion>
#include <QSize>
#include <QString>

#include "app/features/shared/renderer_inputs.h"
#include "recording_interaction.h"

namespace quorvane::app::test {

// A renderer shown offscreen over a RecordingInteraction that passes each hover change back to it, as
// the panel does; `extra` goes to the renderer's constructor after its parent.
template <class Renderer>
class MountedRenderer {
public:
    RecordingInteraction interaction;
    std::unique_ptr<Renderer> view;

    template <typename... Extra>
    explicit MountedRenderer(const RendererInputs& inputs, QSize size = {620, 410}, const char* scheme = nullptr,
                             Extra&&... extra) {
        view = std::make_unique<Renderer>(interaction, nullptr, std::forward<Extra>(extra)...);
        interaction.notify = [this] { view->hoverChanged(); };
        if (scheme) view->setProperty("quorvaneColorScheme", QString::fromLatin1(scheme));
        view->resize(size);
        view->setInputs(inputs);
        view->show();
        QApplication::processEvents();
    }
    ~MountedRenderer() { interaction.notify = nullptr; }
    MountedRenderer(const MountedRenderer&) = delete;
    MountedRenderer& operator=(const MountedRenderer&) = delete;

    void move(QPoint at) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(view.get(), &event);
    }
    // Canvas coordinates to widget coordinates.
    QPoint at(QPointF canvasPoint) const { return (canvasPoint + view->canvasRect().topLeft()).toPoint(); }
    // The widget and its children painted onto a transparent image.
    QImage image() const {
        QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        view->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        return shot;
    }
};

} // namespace quorvane::app::test
