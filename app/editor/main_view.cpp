/*
 * Binds the snippet form's widgets to SnippetForm in both directions. Edits in the fields and
 * editor go to the form's setters. The form's textsReplaced, selectedTabChanged and stateChanged
 * drive showTexts, showTab and showState, which read the form back into the widgets. showingTexts_
 * stops showTexts' own writes from being sent back as input, and the editor's setText emits no
 * textEdited. Only the selected tab's editor exists, and it is rebuilt when the tab changes.
 */
#include "editor/main_view.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

#include "editor/custom_text_editor.hpp"
#include "editor/snippet_form.hpp"
#include "kit/editor_style.hpp"
#include "kit/sidebar_buttons.hpp"

namespace mvapp {
namespace {

// The placeholder doubles as the accessible name, because the fields have no labels.
QLineEdit* field(const QString& placeholder, int width) {
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    edit->setFixedWidth(width);
    edit->setMinimumHeight(26);
    return edit;
}

// The editors' rounded backdrop in the text background colour.
class EditorBackdrop : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // Fills the widget with a rounded rectangle of radius 6 in the Base colour, with no outline.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Base));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// Equal text is skipped because QLineEdit::setText moves the cursor to the end and clears the undo
// history, which would disturb the field being typed in.
void setIfDifferent(QLineEdit* edit, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (edit->text() != value) edit->setText(value);
}

}  // namespace

MainView::MainView(SnippetForm& form, QWidget* parent)
    : QWidget(parent),
      form_(form),
      groupName_(field(QStringLiteral("Group Name (optional)"), 300)),
      name_(field(QStringLiteral("Snippet Name"), 300)),
      placeholder_(field(QStringLiteral("Trigger, !!go"), 150)),
      description_(field(QStringLiteral("Description"), 300)),
      textTab_(new TabButton(QStringLiteral("Snippet Text"))),
      documentTab_(new TabButton(QStringLiteral("Snippet Document"))),
      editorFrame_(new EditorBackdrop),
      dismiss_(new QPushButton),
      delete_(new QPushButton(QStringLiteral("Delete"))),
      main_(new QPushButton) {
    setAccessibleName(QStringLiteral("Snippet form"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // Upper area: title and fields, 200 high.
    auto* upper = new QWidget;
    upper->setFixedHeight(200);
    auto* fields = new QVBoxLayout(upper);
    fields->setContentsMargins(16, 12, 0, 0);
    fields->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Snippet data"));
    title->setFont(style::font(style::text::title, QFont::DemiBold));
    fields->addWidget(title);
    for (QLineEdit* edit : {groupName_, name_, placeholder_, description_}) {
        fields->addWidget(edit);
    }
    fields->addStretch();
    layout->addWidget(upper);

    // The editors under their tab buttons.
    auto* editors = new QVBoxLayout;
    editors->setSpacing(0);
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(16, 8, 16, 0);
    tabs->setSpacing(0);
    tabs->addWidget(textTab_);
    tabs->addWidget(documentTab_);
    tabs->addStretch();
    editors->addLayout(tabs);
    auto* frameMargin = new QHBoxLayout;
    frameMargin->setContentsMargins(16, 0, 16, 0);
    editorLayout_ = new QVBoxLayout(editorFrame_);
    editorLayout_->setContentsMargins(8, 8, 8, 8);
    frameMargin->addWidget(editorFrame_);
    editors->addLayout(frameMargin, 1);
    layout->addLayout(editors, 1);

    // The button row.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 16);
    buttons->setSpacing(12);
    buttons->addWidget(dismiss_);
    buttons->addStretch();
    QPalette red = delete_->palette();
    red.setColor(QPalette::ButtonText, style::systemRed());
    delete_->setPalette(red);
    delete_->setAccessibleName(QStringLiteral("Delete"));
    buttons->addWidget(delete_);
    main_->setDefault(true);
    buttons->addWidget(main_);
    layout->addLayout(buttons);
    // The buttons get at least 80 pixels of width.
    for (QPushButton* b : {dismiss_, delete_, main_}) b->setMinimumWidth(80);

    // Input goes to the form: what is typed and what assistive technology puts in (an on-screen
    // keyboard or voice control sets the text through the accessibility interface) alike. What
    // the form itself shows (showTexts) does not come back to it.
    const std::pair<QLineEdit*, void (SnippetForm::*)(std::string)> inputs[] = {
        {groupName_, &SnippetForm::setGroupNameText},
        {name_, &SnippetForm::setNameText},
        {placeholder_, &SnippetForm::setPlaceholderText},
        {description_, &SnippetForm::setDescriptionText},
    };
    for (const auto& input : inputs) {
        // Each field carries a pointer to its form setter, and the lambda calls that setter on
        // form_.
        const auto set = input.second;
        connect(input.first, &QLineEdit::textChanged, this, [this, set](const QString& t) {
            if (!showingTexts_) (form_.*set)(t.toStdString());
        });
    }
    for (QLineEdit* edit : {groupName_, name_, placeholder_, description_}) {
        // Return in any of the four fields submits the form.
        connect(edit, &QLineEdit::returnPressed, this, [this] { form_.submit(); });
    }
    connect(textTab_, &QAbstractButton::clicked, this, [this] { form_.setSelectedTab(0); });
    connect(documentTab_, &QAbstractButton::clicked, this, [this] { form_.setSelectedTab(1); });
    connect(dismiss_, &QPushButton::clicked, this, [this] { form_.escape(); });
    connect(delete_, &QPushButton::clicked, this, [this] { form_.deleteSelected(); });
    connect(main_, &QPushButton::clicked, this, [this] { form_.save(); });
    // Escape anywhere in the window while the form is shown (keyPressEvent takes it when the
    // shortcut cannot, as in a window that is not active).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { form_.escape(); });
    // Return in the fields is the main button; in the editors it is a line break. Control+Return
    // reaches the main button from anywhere in the form.
    auto* submit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    submit->setContext(Qt::WidgetWithChildrenShortcut);
    connect(submit, &QShortcut::activated, this, [this] { form_.submit(); });

    // The form's state comes back to the widgets.
    connect(&form_, &SnippetForm::textsReplaced, this, &MainView::showTexts);
    connect(&form_, &SnippetForm::selectedTabChanged, this, &MainView::showTab);
    connect(&form_, &SnippetForm::stateChanged, this, &MainView::showState);
    // Initial sync: showTab builds the editor, then showTexts fills the fields and showState sets
    // the buttons.
    showTab();
    showTexts();
    showState();
}

void MainView::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape is taken here; Escape with modifiers goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        form_.escape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainView::showTexts() {
    // The rollback restores the previous value on return, so a nested call leaves the flag set.
    const QScopedValueRollback<bool> showing(showingTexts_, true);
    setIfDifferent(groupName_, form_.groupNameText());
    setIfDifferent(name_, form_.nameText());
    setIfDifferent(placeholder_, form_.placeholderText());
    setIfDifferent(description_, form_.descriptionText());
    if (editor_) {
        // The editor shows the template text on tab 0 and the document on the other tab.
        editor_->setText(QString::fromStdString(
            form_.selectedTab() == 0 ? form_.templateText() : form_.templateDocument()));
    }
}

void MainView::showTab() {
    const int tab = form_.selectedTab();
    textTab_->setSelected(tab == 0);
    documentTab_->setSelected(tab == 1);
    // The editor for the current tab is kept, so selecting the same tab again keeps its undo
    // history.
    if (editor_ && editor_->property("tab").toInt() == tab) return;
    // Only the selected tab's editor exists; the other is discarded with its undo history.
    delete editor_.data();
    auto* editor = new CustomTextEditor;
    // The tab is stored as a dynamic property so the check above can read it.
    editor->setProperty("tab", tab);
    editor->setAccessibleName(tab == 0 ? QStringLiteral("Snippet Text")
                                       : QStringLiteral("Snippet Document"));
    editor->setText(
        QString::fromStdString(tab == 0 ? form_.templateText() : form_.templateDocument()));
    // tab is captured by value for each editor and decides whether edits go to the text or to the
    // document.
    connect(editor, &CustomTextEditor::textEdited, this, [this, tab](const QString& text) {
        if (tab == 0) {
            form_.setTemplateText(text.toStdString());
        } else {
            form_.setTemplateDocument(text.toStdString());
        }
    });
    editorLayout_->addWidget(editor);
    editor->show();
    editor_ = editor;
}

void MainView::showState() {
    const QString dismiss = QString::fromStdString(form_.dismissButtonTitle());
    dismiss_->setText(dismiss);
    dismiss_->setAccessibleName(dismiss);
    delete_->setVisible(form_.isEditing());
    const QString title = QString::fromStdString(form_.mainButtonTitle());
    // A single '&' would become a mnemonic marker, so it is doubled: "Save & Close" shows as
    // written, while the accessible name keeps the raw title.
    main_->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    main_->setAccessibleName(title);
    // The main button is enabled only while the form is valid.
    main_->setEnabled(form_.isFormValid());
}

}  // namespace mvapp
