// Spinner: the progress spinner shown while something loads: twelve fading spokes turning about
// the centre, in the secondary label colour. It turns only while it is shown.
#pragma once

#include <QTimer>
#include <QWidget>

namespace mvapp {

class Spinner : public QWidget {
    Q_OBJECT
  public:
    // A square of `size` pixels.
    explicit Spinner(int size, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer timer_;
    int step_ = 0;
};

}  // namespace mvapp
