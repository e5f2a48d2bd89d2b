// PanelWindow: a top-level window in the overlays' look (kit/hud): frameless, above other windows,
// a dark translucent rounded rectangle. Both overlays and the documentation popover are panels.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace mvapp {

class PanelWindow : public QWidget {
    Q_OBJECT
  public:
    // Put at `frame` on the screen.
    explicit PanelWindow(const QRect& frame, Qt::WindowFlags extraFlags = {});

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The style rules of a vertical scroll bar on a panel: a thin light handle over no track.
QString panelScrollBarStyle();

}  // namespace mvapp
