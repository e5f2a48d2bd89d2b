// The settings screen of the editor window: switches for the overlay's description and
// documentation, and the order of a trigger's snippets. Every control is bound to
// SettingsManager::shared(): it shows the stored value each time the screen is shown, and a
// change is stored at once, so the agent uses it at the next trigger.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

#include "kit/sidebar_buttons.hpp"

namespace mvapp {

class ToggleSwitch;

// A section title, shown in capitals ("Display" reads DISPLAY). The screen pads it 20 left and
// right, 16 above and 8 below.
class SectionHeader : public QLabel {
    Q_OBJECT

  public:
    explicit SectionHeader(const QString& title, QWidget* parent = nullptr);
};

// Title and subtitle on the left, a switch on the right, bound to one setting.
class SettingRow : public QWidget {
    Q_OBJECT

  public:
    SettingRow(const QString& title, const QString& subtitle, std::function<bool()> read,
               std::function<void(bool)> write, QWidget* parent = nullptr);
    // Shows the stored value again.
    void refresh();
    ToggleSwitch* toggle() const { return toggle_; }

  private:
    std::function<bool()> read_;
    std::function<void(bool)> write_;
    ToggleSwitch* toggle_ = nullptr;
};

// One choice of the sort row: a check symbol and a title in a rounded frame.
// Clicking runs the action only: the selection follows the stored setting.
class SortOption : public SelectableButton {
    Q_OBJECT

  public:
    SortOption(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class SettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsView(QWidget* parent = nullptr);
    // Shows the stored values again (also done each time the screen is shown).
    void refresh();

    SettingRow* descriptionRow() const { return descriptionRow_; }
    SettingRow* documentationRow() const { return documentationRow_; }
    SortOption* lastUsedOption() const { return lastUsed_; }
    SortOption* dateCreatedOption() const { return dateCreated_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    SettingRow* descriptionRow_ = nullptr;
    SettingRow* documentationRow_ = nullptr;
    SortOption* lastUsed_ = nullptr;
    SortOption* dateCreated_ = nullptr;
};

}  // namespace mvapp
