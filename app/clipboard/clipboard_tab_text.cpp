/*
 * Builds the clipboard screen's texts: a record's time label measured against the local day of a
 * given moment, a bounded one-line preview that hands only a slice of the text to the overlay
 * model's preview, and the add-to-snippet sheet's checks, which all work on trimmed texts.
 */
#include "clipboard/clipboard_tab_text.hpp"

#include "base/utf8.hpp"
#include "clipboard/clipboard_overlay_model.hpp"

namespace mvapp {

QString clipboardTimeLabel(int64_t createdAt, const QDateTime& now) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(createdAt);
    const QString time = when.toString(QStringLiteral("HH:mm"));
    // Both days are local dates, so a record stored at 23:59 on the day before `now` reads
    // "Yesterday, 23:59".
    const QDate today = now.toLocalTime().date();
    const QDate day = when.date();
    if (day == today) return QStringLiteral("Today, ") + time;
    if (day == today.addDays(-1)) return QStringLiteral("Yesterday, ") + time;
    return when.toString(QStringLiteral("dd.MM HH:mm"));
}

QString clipboardTimeLabel(int64_t createdAt) {
    return clipboardTimeLabel(createdAt, QDateTime::currentDateTime());
}

QString clipboardPreviewText(const std::string& text, int maxCharacters) {
    // Leading ASCII blanks are skipped on the bytes; the rest of the trimming is Qt's.
    size_t start = 0;
    while (start < text.size() &&
           (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r')))
        ++start;
    // Four bytes at most per character, and a margin for the blanks trimmed after them.
    const size_t budget = static_cast<size_t>(maxCharacters) * 4 + 64;
    size_t end = text.size();
    // With the default 600 characters the budget is 600 * 4 + 64 = 2464 bytes, so a long text is
    // cut at mv::utf8::cut_position for start + 2464 before any conversion.
    if (end - start > budget) end = mv::utf8::cut_position(text, start + budget);
    QString preview = ClipboardOverlayModel::preview(text.substr(start, end - start));
    // The byte budget can still hold more characters than asked for, so the count is enforced
    // here.
    if (preview.size() > maxCharacters) preview.truncate(maxCharacters);
    return preview;
}

bool AddToSnippetForm::isReservedTrigger() const {
    return placeholder.trimmed() == QStringLiteral(":clip");
}

bool AddToSnippetForm::canSave() const {
    return !name.trimmed().isEmpty() && !placeholder.trimmed().isEmpty() && !isReservedTrigger();
}

AddToSnippetForm AddToSnippetForm::trimmed() const {
    return {groupName.trimmed(), name.trimmed(), placeholder.trimmed()};
}

}  // namespace mvapp
