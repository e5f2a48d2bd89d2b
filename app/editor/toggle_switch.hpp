// ToggleSwitch: a switch-style on/off control, a painted pill with a sliding knob. It is a
// checkable button: a click or Space flips it and emits clicked(bool) with the new state.
#pragma once

#include <QAbstractButton>

namespace mvapp {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

  public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

}  // namespace mvapp
