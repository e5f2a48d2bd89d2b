/*
 * Builds the "Add to snippet" sheet and keeps its Save button and reserved-trigger caption in step
 * with the three fields. Every text change runs refresh(), which asks AddToSnippetForm whether the
 * trigger is reserved and whether the form can be saved. Clicking Save or pressing Return trims
 * the form and passes it to onSave. Cancel and Escape both run onCancel, and the sheet is left
 * open for the host to close.
 */
#include "clipboard/add_to_snippet_view.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/editor_style.hpp"

namespace mvapp {
namespace {

// The label serves as both the placeholder text and the accessible name, so a field is found by
// the same words a user sees.
QLineEdit* field(const QString& label, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    edit->setClearButtonEnabled(false);
    return edit;
}

}  // namespace

AddToSnippetView::AddToSnippetView(std::string templateText, OnSave onSave,
                                   std::function<void()> onCancel, QWidget* parent)
    : SheetDialog(360, parent),
      templateText_(std::move(templateText)),
      onSave_(std::move(onSave)),
      onCancel_(std::move(onCancel)) {
    setWindowTitle(QStringLiteral("Add to snippet"));
    setAccessibleName(QStringLiteral("Add to snippet"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto* title = new QLabel(QStringLiteral("Add to snippet"), this);
    title->setFont(style::font(style::text::title2, QFont::DemiBold));
    column->addWidget(title);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(10);
    groupName_ = field(QStringLiteral("Group Name (optional)"), this);
    name_ = field(QStringLiteral("Name"), this);
    placeholder_ = field(QStringLiteral("Placeholder (e.g. !!go)"), this);
    fields->addWidget(groupName_);
    fields->addWidget(name_);
    auto* trigger = new QVBoxLayout;
    trigger->setSpacing(4);
    trigger->addWidget(placeholder_);
    // Hidden at first; refresh() shows it only while the placeholder field holds a reserved
    // trigger.
    caption_ = new QLabel(kReservedTriggerCaption, this);
    caption_->setWordWrap(true);
    caption_->setFont(style::font(style::text::caption));
    QPalette red = caption_->palette();
    red.setColor(QPalette::WindowText, style::systemRed());
    caption_->setPalette(red);
    caption_->setAccessibleName(kReservedTriggerCaption);
    caption_->hide();
    trigger->addWidget(caption_);
    fields->addLayout(trigger);
    column->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    // Return is handled in keyPressEvent, so neither button has to take it by default-button rules
    // when it has focus.
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setAccessibleName(QStringLiteral("Save"));
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    connect(save_, &QPushButton::clicked, this, &AddToSnippetView::save);
    for (QLineEdit* edit : {groupName_, name_, placeholder_})
        connect(edit, &QLineEdit::textChanged, this, &AddToSnippetView::refresh);
    // Run once before the sheet is shown, so the caption and the Save state match the empty fields
    // from the start.
    refresh();
}

AddToSnippetForm AddToSnippetView::form() const {
    return {groupName_->text(), name_->text(), placeholder_->text()};
}

void AddToSnippetView::refresh() {
    const AddToSnippetForm current = form();
    caption_->setVisible(current.isReservedTrigger());
    save_->setEnabled(current.canSave());
}

void AddToSnippetView::save() {
    // Only the copy sent to the host is trimmed; the fields keep the text as typed.
    const AddToSnippetForm t = form().trimmed();
    if (onSave_) onSave_(t.groupName, t.name, t.placeholder);
}

void AddToSnippetView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A disabled "Save" ignores its key too.
        if (save_->isEnabled()) save();
        // The key is accepted even while Save is disabled, so it never reaches SheetDialog's own
        // key handling.
        event->accept();
        return;
    }
    SheetDialog::keyPressEvent(event);
}

// The base reject() is not called, so Escape leaves the sheet open and the host decides what
// happens in onCancel.
void AddToSnippetView::reject() {
    if (onCancel_) onCancel_();
}

}  // namespace mvapp
