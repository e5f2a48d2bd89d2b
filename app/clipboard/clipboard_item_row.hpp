// ClipboardItemRow: one record of the clipboard screen, 70 px high: the source application's
// icon (or a placeholder), its name, a two-line preview of the text, the time it was copied and
// the "More actions" menu (add to snippet, save to clipboard, delete). The menu is the row's
// only control.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>

#include "bridge/clipboard_record.hpp"

class QLabel;
class QMenu;
class QToolButton;

namespace mvapp {

class ClipboardItemRow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 70;
    static constexpr int kIconSide = 44;

    struct Actions {
        std::function<void()> onAddToSnippet;
        std::function<void()> onSaveToClipboard;
        std::function<void()> onDelete;
    };

    ClipboardItemRow(Actions actions, QWidget* parent = nullptr);
    ClipboardItemRow(const ClipboardRecord& record, Actions actions, QWidget* parent = nullptr);

    // Shows `record`; `icon` is its decoded icon (null: the placeholder).
    void setRecord(const ClipboardRecord& record, const QPixmap& icon);
    // Shows `record` with its icon decoded here.
    void setRecord(const ClipboardRecord& record);
    const std::string& recordId() const { return recordId_; }

    // The stored icon: Base64 (standard, padded, no line breaks) of a PNG. A null pixmap when it
    // is empty, not Base64 or not a PNG. Prints "IconData:" and the decoded byte count.
    static QPixmap decodeIcon(const std::string& base64);

    // What the row shows (tests).
    bool showsPlaceholderIcon() const { return placeholder_; }
    QString appNameText() const;
    QString previewText() const;
    QString timeText() const;
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    class IconView;
    class PreviewLabel;

    Actions actions_;
    std::string recordId_;
    bool placeholder_ = true;
    IconView* icon_ = nullptr;
    QLabel* appName_ = nullptr;
    PreviewLabel* preview_ = nullptr;
    QLabel* time_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace mvapp
