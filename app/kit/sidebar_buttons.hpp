// The editor window's small buttons:
//  SelectableButton  the base of buttons whose check is their owner's selection
//  MenuButton  a sidebar entry: symbol and title; the selected entry is white on dark grey
//  TabButton   an underlined tab switch: title over a 2-point bar in the accent colour
//  IconButton  a borderless symbol button with a help text (tooltip and accessible name)
//  MenuToolButton  a borderless button that opens the menu made with it
// Assistive technology sees MenuButton and TabButton as page tabs (kit/accessible_controls).
#pragma once

#include <QAbstractButton>
#include <QToolButton>

class QMenu;

namespace mvapp {

// A checkable button whose check is its owner's selection: the owner sets it with setSelected,
// and a click only emits clicked() (the selection follows the owner's state, never the click
// itself). Its title is its text and accessible name; it takes the focus by Tab. Its size hint is
// also its smallest size.
class SelectableButton : public QAbstractButton {
    Q_OBJECT

  public:
    // How assistive technology learns of a change of selection: from the check alone, or also
    // as the selection of a page tab.
    enum class Announce { check, tabSelection };

    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    SelectableButton(Announce announce, QWidget* parent);
    // Sets the title, checkability and focus. Called from the derived constructor, once the
    // button is of its final class: each of these tells assistive technology, which makes the
    // button's interface by its class at the first message.
    void setUpTitle(const QString& title);
    void nextCheckState() override {}

  private:
    Announce announce_;
};

class MenuButton : public SelectableButton {
    Q_OBJECT

  public:
    MenuButton(const QString& title, const QString& icon, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    QRect labelRect() const;
    QString icon_;
};

class TabButton : public SelectableButton {
    Q_OBJECT

  public:
    explicit TabButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont titleFont() const;
};

class IconButton : public QToolButton {
    Q_OBJECT

  public:
    // `symbol` drawn `size` points square in the primary label colour; `help` is the tooltip
    // and the accessible name ("Add new snippet").
    IconButton(const QString& symbol, const QString& help, int size = 20,
               QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, const QColor& color);

  private:
    int size_;
};

// The menu opens on a click (under the button, as a tool button's menu does) or when assistive
// technology presses the button. Any triggered entry closes the menu, also one triggered over
// the accessibility interface, and a closed menu leaves the button unhighlighted unless the
// pointer is over it.
// Its two deferrals (opening the menu, the hover once it closed) are Qt zero timers rather than
// Scheduler calls: they only put Qt's own events in order (the accessibility answer before the
// menu's loop, the pointer's state after the menu has gone), and the rows that make the button
// have no scheduler.
class MenuToolButton : public QToolButton {
    Q_OBJECT

  public:
    explicit MenuToolButton(QWidget* parent = nullptr);
    QMenu* actionsMenu() const { return menu_; }
    // Opens the menu on the next turn of the event loop, so that whoever asks is answered first
    // (the menu runs its own loop until it closes). Nothing when disabled or already open.
    void openMenuLater();

  private:
    void showHoverOfPointer();

    QMenu* menu_;
};

}  // namespace mvapp
