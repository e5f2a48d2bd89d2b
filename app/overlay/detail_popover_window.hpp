// DetailPopoverWindow: a floating panel beside the overlay's selected row that shows the
// snippet's documentation. It never takes the keyboard, so typing stays in the overlay.
#pragma once

#include <QRect>
#include <QTextBrowser>
#include <QWidget>

#include "bridge/records.hpp"
#include "kit/panel_window.hpp"

namespace mvapp {

class DetailPopoverWindow : public PanelWindow {
    Q_OBJECT
  public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 400;

    explicit DetailPopoverWindow(const QRect& frame);

    // Fills the popover with the snippet's documentation.
    void setup(const Template& snippet);

    QTextBrowser& browser() { return browser_; }

  private:
    QWidget container_;
    QTextBrowser browser_;
};

// The documentation page as the popover's text browser renders it: the same page with its
// style rules restated in the forms Qt's rich-text engine understands.
QString popoverHtml(const QString& markdown);
// The style rules that go with popoverHtml.
QString popoverStyleSheet();

}  // namespace mvapp
