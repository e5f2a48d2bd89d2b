// The centred "nothing here" message of an empty list or detail area: a large symbol, a title
// and a one-line description.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QWidget>

namespace mvapp {

class EmptyStateView : public QWidget {
    Q_OBJECT

  public:
    EmptyStateView(const QString& title, const QIcon& symbol, const QString& description,
                   QWidget* parent = nullptr);

    QString title() const { return title_->text(); }
    QString description() const { return description_->text(); }

  private:
    QLabel* title_;
    QLabel* description_;
};

}  // namespace mvapp
