#pragma once

#include <QColor>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "app/features/workspace/memory_banner_content.h"

namespace quorvane::app {

class MemoryPressureMonitor;

// A small push button of the memory banner: filled with its tint, or bordered.
class MemoryBannerButton final : public QPushButton {
public:
    MemoryBannerButton(const QString& text, bool prominent, QWidget* parent);
    bool isProminent() const noexcept { return m_prominent; }
    void setTint(const QColor& tint);
    const QColor& tint() const noexcept { return m_tint; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_prominent;
    QColor m_tint;
};

// The strip across the top of the window that warns of the application's memory use or the
// system's memory pressure, and says when the scan was paused for it. It shows itself while the
// monitor's banner rule or the paused flag says so; the owner lays it out at heightForWidth().
// Icon and message in the tone (red at critical, else amber) on a 16 % tone fill with a bottom rule.
class MemoryWarningBanner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHorizontalPadding = 14;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kSpacing = 10;
    static constexpr int kSpacerMinimum = 12;
    static constexpr int kMaximumMessageLines = 2;

    MemoryWarningBanner(MemoryPressureMonitor& monitor, QWidget* parent = nullptr);

    void setScanPaused(bool paused);
    const MemoryBannerContent& content() const noexcept { return m_content; }
    // The tone in the widget's colour scheme.
    QColor toneColor() const;
    // The message's lines at the banner's current width.
    QStringList messageLines() const;

    MemoryBannerButton* resumeButton() const noexcept { return m_resume; }
    MemoryBannerButton* quitButton() const noexcept { return m_quit; }
    MemoryBannerButton* dismissButton() const noexcept { return m_dismiss; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // "Scan fortsetzen".
    void resumeRequested();
    // "App jetzt beenden".
    void quitRequested();
    // Shown, hidden, or its height may have changed: the owner lays the window out again.
    void layoutChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void placeButtons();
    double messageWidth(int width) const;
    double symbolWidth() const;

    MemoryPressureMonitor& m_monitor;
    bool m_scanPaused = false;
    MemoryBannerContent m_content;
    QString m_message;
    MemoryBannerButton* m_resume = nullptr;
    MemoryBannerButton* m_quit = nullptr;
    MemoryBannerButton* m_dismiss = nullptr;
};

} // namespace quorvane::app
