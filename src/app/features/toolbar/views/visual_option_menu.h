#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QActionGroup>
#include <QMenu>

#include "app/features/toolbar/option_menu_model.h"

namespace quorvane::app {

// The painted face of an option menu: the symbol (10 pt semibold, secondary) and a 22-high pop-up
// button with the current title and an up-down chevron. A click opens its menu below it.
class OptionMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    OptionMenuButton(std::string icon, QWidget* parent);

    QMenu* menu() const noexcept { return m_menu; }
    QString currentTitle() const { return m_title; }
    const std::string& icon() const noexcept { return m_icon; }
    QSize sizeHint() const override;

protected:
    // A new title changes the face's size (updateGeometry); a new tooltip or check does not.
    void setFace(const std::string& title, const std::string& tooltip, const std::string& accessibleName,
                 const std::string& accessibleValue);
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_icon;
    QString m_title;
    double m_titleWidth = 0;
    QMenu* m_menu = nullptr;
};

// One view option's menu over a value read and written through the view model: every case of E
// under its localised title as an exclusive checkable action; choosing one writes it.
template <class E>
class VisualOptionMenu final : public OptionMenuButton {
public:
    VisualOptionMenu(std::string icon, std::string title, std::function<E()> read, std::function<void(E)> write,
                     QWidget* parent = nullptr)
        : OptionMenuButton(std::move(icon), parent), m_title(std::move(title)), m_read(std::move(read)),
          m_write(std::move(write)) {
        auto* group = new QActionGroup(menu());
        group->setExclusive(true);
        for (const E value : allCases<E>()) {
            QAction* action = menu()->addAction(QString());
            action->setCheckable(true);
            group->addAction(action);
            m_actions.push_back(action);
            QObject::connect(action, &QAction::triggered, this, [this, value] { m_write(value); });
        }
        apply(m_read());
    }

    // Reads the value; only a different one rebuilds the face and the checks.
    void refresh() {
        const E value = m_read();
        if (value != m_current) apply(value);
    }
    E current() const noexcept { return m_current; }
    const OptionMenuModel<E>& model() const noexcept { return m_model; }

private:
    void apply(E value) {
        m_current = value;
        m_model = optionMenuModel(value, m_title);
        for (std::size_t i = 0; i < m_actions.size() && i < m_model.items.size(); ++i) {
            m_actions[i]->setText(QString::fromStdString(m_model.items[i].title));
            m_actions[i]->setChecked(m_model.items[i].checked);
        }
        setFace(m_model.currentTitle, m_model.tooltip, m_model.accessibleName, m_model.accessibleValue);
    }

    std::string m_title;
    std::function<E()> m_read;
    std::function<void(E)> m_write;
    std::vector<QAction*> m_actions;
    E m_current{};
    OptionMenuModel<E> m_model;
};

} // namespace quorvane::app
