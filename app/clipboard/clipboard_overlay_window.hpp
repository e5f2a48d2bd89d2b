// ClipboardOverlayWindow: the floating picker that ":clip" opens at the mouse. It lists the
// clipboard history newest first under day headers, each record with its application's icon and
// name, its time and a one-line preview; a popup narrows the list to one application, and further
// pages arrive as the list nears its end. Its decisions live in ClipboardOverlayModel; this file
// draws and forwards, on the list window both overlays share (kit/list_window).
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <vector>

#include "clipboard/clipboard_overlay_model.hpp"
#include "kit/agent_ui.hpp"
#include "kit/list_window.hpp"

namespace mvapp {

// Paints one row: a day header, or a record with icon, name, time and preview; a selected record
// gets the snippet overlay's rounded highlight.
class ClipboardRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // `cellWidth` is the narrowest a record cell is laid out, even in a narrower list.
    explicit ClipboardRowDelegate(double cellWidth, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), cellWidth_(cellWidth) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The record's icon from its Base64 PNG, or the clipboard symbol when it has none or it does
    // not decode.
    static QPixmap iconFor(const QString& base64);
    static QPixmap fallbackIcon();
    // True when some pixel of it is more than faintly visible (alpha above 10).
    static bool hasVisiblePixel(const QPixmap& pixmap);

  private:
    void paintHeader(QPainter& p, const QRect& cell, const QString& label) const;
    void paintRecord(QPainter& p, const QRect& cell, const QModelIndex& index) const;

    double cellWidth_;
};

class ClipboardOverlayWindow : public ListWindow {
    Q_OBJECT
  public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 400;
    static constexpr int kRowSpacing = 2;

    ClipboardOverlayWindow(std::vector<ClipboardRecord> records,
                           std::shared_ptr<ClipboardState> state,
                           std::function<void(const ClipboardRecord&)> onSelect,
                           std::function<void()> onClose, const QRect& frame, double cellWidth);

    ClipboardOverlayModel& model() { return static_cast<ClipboardOverlayModel&>(listModel()); }
    QComboBox& filterButton() { return filterButton_; }

  protected:
    void buildContent() override;

  private:
    void rebuildFilterMenu(const QStringList& items, int current);
    void scrollViewDidScroll();

    ClipboardRowDelegate rowDelegate_;
    QComboBox filterButton_;
};

// The agent's clipboard overlay: made from the request, built and shown in front.
std::unique_ptr<Overlay> makeClipboardOverlay(ClipboardOverlayRequest request);

}  // namespace mvapp
