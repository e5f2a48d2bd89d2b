// AlertView: the banner layer a screen lays over its content. It covers its host, follows the
// host's size, stays above the host's other children, and lets mouse events through everywhere
// but the banner itself.
//
// The host forwards its view model's event on every change (setEvent). When an event arrives
// with no banner up, the banner comes on screen: it slides in from the trailing edge, hides
// itself `duration` seconds later and calls onClose 0.3 s after that. An event that arrives
// while a banner is up only replaces its text, symbol and colours; it keeps the first
// schedule. The close button calls onClose at once. The scheduled steps are never cancelled:
// an onClose that comes after the host cleared its event clears whatever the host then holds.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "kit/alert_event.hpp"
#include "kit/scheduler.hpp"

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace mvapp {

class AlertBanner;

class AlertView : public QWidget {
    Q_OBJECT

  public:
    AlertView(QWidget* host, Scheduler& scheduler, std::function<void()> onClose);
    ~AlertView() override;

    // nullopt removes the banner at once.
    void setEvent(const std::optional<AlertEvent>& event);
    const std::optional<AlertEvent>& currentEvent() const { return event_; }

    // Whether the banner is up (between coming on screen and hiding itself).
    bool isBannerShown() const { return shown_; }
    // Whether the banner is still sliding in or out.
    bool isAnimating() const;
    // The banner's resting place in this widget, for the current host size.
    QRect bannerRect() const;

    QWidget* banner() const;
    QLabel* symbolLabel() const;
    QLabel* messageLabel() const;
    QAbstractButton* closeButton() const;

    // The colour of each kind: system green, red, orange and blue.
    static QColor typeColor(AlertEvent::AlertType type);
    // The widest a banner may be over a host `hostWidth` wide: min(600, W x 0.5), but never
    // below the 300 every banner gets.
    static int maximumBannerWidth(int hostWidth);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void showBanner();
    void hideBanner(uint64_t showing);
    void setProgress(double progress);
    void place();

    QPointer<QWidget> host_;
    Scheduler& scheduler_;
    std::function<void()> onClose_;
    std::optional<AlertEvent> event_;
    AlertBanner* banner_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    double progress_ = 0;       // 0: out at the trailing edge, 1: in place
    bool pendingShow_ = false;  // an event came while the host was not on screen
    bool shown_ = false;
    uint64_t showing_ = 0;  // counts the banner's comings on screen
};

}  // namespace mvapp
