// CustomTextEditor: the snippet form's multi-line editor. Plain text only (pasted rich text
// arrives as plain text), Tab inserts a tab character instead of moving the focus (also with
// Control or Alt held), Shift+Tab removes one level of indentation before the caret, undo on.
#pragma once

#include <QPlainTextEdit>

namespace mvapp {

class CustomTextEditor : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit CustomTextEditor(QWidget* parent = nullptr);

    // Replaces the text when it differs, keeping the selection where it was, brought within the
    // new text when that is shorter. Emits no textEdited.
    void setText(const QString& text);
    QString text() const { return toPlainText(); }

    // Shift+Tab: deletes the selection, or one tab, or up to four spaces before the caret.
    void outdent();

  signals:
    // After every change the user makes (typing, paste, undo, Tab, Shift+Tab).
    void textEdited(const QString& text);

  protected:
    bool event(QEvent* event) override;

  private:
    bool replacing_ = false;
};

}  // namespace mvapp
