#pragma once

#include <QObject>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QWidget;

// The quick-connect field with its protocol box and button, made as children of the given
// window; the field suggests recent connections. connectRequested() follows Return in the field
// and a click on the button.
class QuickConnectControls : public QObject
{
    Q_OBJECT

public:
    explicit QuickConnectControls(QWidget *window);
    // Adds the controls with their label to the window's row of controls.
    void addTo(QBoxLayout *row);

    QString text() const;
    QString protocol() const;
    void clear();
    void focusField();
    void setSuggestions(const QStringList &names);

Q_SIGNALS:
    void connectRequested();

private:
    QLineEdit *m_edit;
    QComboBox *m_protocol;
    QPushButton *m_button;
    QStringListModel *m_suggestions;
};
