/*
 * Turns the menu content worked out for a node into a QMenu and wires each entry to the desktop
 * services or the quick look callback. The content decides which entries appear, in what order and
 * with which separators; this code adds icons, shortcuts and handlers. Building and showing are
 * separate steps, so a menu can be made without popping it up.
 */
#include "app/features/shared/views/node_context_menu.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/views/view_text.h"

namespace quorvane::app {

namespace {

QIcon symbolIcon(std::string_view symbol, const QColor& ink) {
    QPixmap glyph(16, 16);
    // A new pixmap's pixels are uninitialised, so they are cleared before the glyph is drawn.
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setFont(symbolFont(TypeScale::heading));
    painter.setPen(ink);
    painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, Symbols::text(symbol));
    // Painting ends before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(glyph);
}

} // namespace

QMenu* makeNodeContextMenu(const ScanNode& node, DesktopServices& desktop,
                           const std::function<void(const std::string& path)>& onQuickLook, QWidget* parent,
                           const std::string& home, const std::function<bool(const std::string&)>& exists) {
    const auto content = nodeContextMenuContent(node, home, exists);
    if (!content) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName("nodeContextMenu");
    // The icons are drawn in this colour once, while the menu is built; a later palette change
    // does not recolour them.
    const QColor ink = menu->palette().color(QPalette::Text);
    // Each handler copies the path, so neither the node nor the content has to live as long as the
    // menu.
    const std::string path = content->path;
    for (const NodeMenuItem& item : content->items) {
        if (item.separatorBefore) menu->addSeparator();
        QAction* action = menu->addAction(symbolIcon(item.symbol, ink), qs(item.title));
        action->setProperty("symbol", qs(item.symbol));
        if (!item.shortcut.empty()) {
            // Portable text is read the same way in every interface language.
            action->setShortcut(QKeySequence::fromString(qs(item.shortcut), QKeySequence::PortableText));
        }
        switch (item.action) {
        case NodeMenuAction::reveal:
            QObject::connect(action, &QAction::triggered, menu, [&desktop, path] { desktop.reveal(path); });
            break;
        case NodeMenuAction::quickLook:
            QObject::connect(action, &QAction::triggered, menu, [onQuickLook, path] {
                // The handler holds its own copy of the callback; when that is empty, the entry
                // still shows but does nothing.
                if (onQuickLook) onQuickLook(path);
            });
            break;
        case NodeMenuAction::open:
            QObject::connect(action, &QAction::triggered, menu, [&desktop, path] { desktop.open(path); });
            break;
        case NodeMenuAction::copyPath:
            QObject::connect(action, &QAction::triggered, menu, [&desktop, path] { desktop.copyPath(path); });
            break;
        }
    }
    return menu;
}

void showNodeContextMenu(const ScanNode& node, const QPoint& globalPos, DesktopServices& desktop,
                         const std::function<void(const std::string& path)>& onQuickLook, QWidget* parent) {
    QMenu* menu = makeNodeContextMenu(node, desktop, onQuickLook, parent);
    if (menu == nullptr) return;
    // popup returns while the menu is still open, so it cannot be deleted here; without this
    // attribute each menu shown would stay with `parent` until that is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

} // namespace quorvane::app
