/*
 * Wraps QPlainTextEdit so that Tab and Shift+Tab edit the text instead of moving the focus, and so
 * that text set by code does not come back as a user edit. textChanged is passed on as textEdited
 * except while setText holds replacing_. outdent leaves the range to outdentRange and deletes only
 * what it returns.
 */
#include "editor/custom_text_editor.hpp"

#include <QKeyEvent>
#include <QTextBlock>
#include <algorithm>

#include "editor/outdent.hpp"
#include "kit/editor_style.hpp"

namespace mvapp {

CustomTextEditor::CustomTextEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(style::font(16));
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!replacing_) emit textEdited(toPlainText());
    });
}

void CustomTextEditor::setText(const QString& text) {
    // Equal text returns early, because setPlainText would clear the undo history and move the
    // caret.
    if (toPlainText() == text) return;
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    replacing_ = true;
    setPlainText(text);
    replacing_ = false;
    const int end = static_cast<int>(text.size());
    QTextCursor cursor(document());
    // Example: with anchor 12 and position 15, a new text of length 10 clamps both to 10, leaving
    // an empty selection at the end.
    cursor.setPosition(std::clamp(anchor, 0, end));
    cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void CustomTextEditor::outdent() {
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    // outdentRange gets the whole text and the selection as start and length; nullopt means
    // nothing is removed.
    const auto range = outdentRange(toPlainText(), TextRange{start, cursor.selectionEnd() - start});
    if (!range) return;
    cursor.setPosition(range->location);
    cursor.setPosition(range->location + range->length, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

bool CustomTextEditor::event(QEvent* event) {
    // Handled before the widget's own focus chain, which would take Tab and Shift+Tab.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        // Shift+Tab arrives as Key_Backtab on some platforms and as Key_Tab with Shift on others,
        // so both are checked.
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && shift)) {
            outdent();
            return true;
        }
        if (key->key() == Qt::Key_Tab) {
            insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

}  // namespace mvapp
