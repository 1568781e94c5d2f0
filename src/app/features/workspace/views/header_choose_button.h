#pragma once

#include <QAbstractButton>
#include <QFont>

namespace quorvane::app::header_detail {

// "Ordner wählen": white symbol and title on indigo.
class ChooseButton final : public QAbstractButton {
public:
    explicit ChooseButton(QWidget* parent);

    static QFont font();
    double preferredWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvane::app::header_detail
