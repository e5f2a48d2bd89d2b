// The texts of the clipboard screen, without any widget: a row's time label and two-line
// preview, and the rules of the add-to-snippet sheet.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>

namespace mvapp {

// "Today, HH:mm", "Yesterday, HH:mm", else "dd.MM HH:mm" (no year), in the local time zone,
// relative to the day of `now`.
QString clipboardTimeLabel(int64_t createdAt, const QDateTime& now);
QString clipboardTimeLabel(int64_t createdAt);

// The text trimmed at both ends with every line break turned into one space (a CR LF pair into
// two). Only the first `maxCharacters` characters of the result are made, so a text of any
// length costs about as much as its leading blanks.
QString clipboardPreviewText(const std::string& text, int maxCharacters = 600);

// What the add-to-snippet sheet holds and decides.
struct AddToSnippetForm {
    QString groupName;
    QString name;
    QString placeholder;

    // The trimmed placeholder is exactly ":clip" (the clipboard overlay's trigger).
    bool isReservedTrigger() const;
    // A name and a placeholder that are not blank, and not the reserved trigger.
    bool canSave() const;
    // The three texts with white space and line breaks removed at both ends.
    AddToSnippetForm trimmed() const;
};

// The red caption under the placeholder field while the trigger is reserved.
inline const QString kReservedTriggerCaption = QStringLiteral(
    "The trigger \":clip\" is reserved for the clipboard history window and cannot be used for "
    "a snippet.");

}  // namespace mvapp
