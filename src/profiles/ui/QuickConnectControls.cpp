/*
 * Builds the quick-connect controls and turns Return or a click into one signal without arguments.
 * The receiver then reads the text and protocol back through the getters. The widgets belong to
 * the window, while the suggestion model and its completer belong to this object.
 */
#include "QuickConnectControls.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>

QuickConnectControls::QuickConnectControls(QWidget *window)
    : QObject(window)
    , m_edit(new QLineEdit(window))
    , m_protocol(new QComboBox(window))
    , m_button(new QPushButton(QStringLiteral("Connect"), window))
    , m_suggestions(new QStringListModel(this))
{
    m_edit->setObjectName(QStringLiteral("quickConnectEdit"));
    m_edit->setPlaceholderText(QStringLiteral("user@host:port or link"));
    m_edit->setToolTip(QStringLiteral("Quick connect without a profile (Ctrl+K); "
                                      "recent connections are suggested."));
    m_protocol->setObjectName(QStringLiteral("quickConnectProtocol"));
    m_protocol->addItems({QStringLiteral("SSH"), QStringLiteral("RDP")});
    m_button->setObjectName(QStringLiteral("quickConnectButton"));
    auto *completer = new QCompleter(m_suggestions, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches anywhere in a name, so "web" also offers "old-web".
    completer->setFilterMode(Qt::MatchContains);
    m_edit->setCompleter(completer);

    connect(m_edit, &QLineEdit::returnPressed, this, &QuickConnectControls::connectRequested);
    connect(m_button, &QPushButton::clicked, this, &QuickConnectControls::connectRequested);
}

void QuickConnectControls::addTo(QBoxLayout *row)
{
    // The label gets the same parent as the field, which was made as a child of the window.
    row->addWidget(new QLabel(QStringLiteral("Quick Connect"), m_edit->parentWidget()));
    // The stretch of 1 gives the field the row's spare width.
    row->addWidget(m_edit, 1);
    row->addWidget(m_protocol);
    row->addWidget(m_button);
}

QString QuickConnectControls::text() const
{
    return m_edit->text();
}

QString QuickConnectControls::protocol() const
{
    // The box's visible label is the value handed out, so rewording an item changes what callers
    // receive.
    return m_protocol->currentText();
}

void QuickConnectControls::clear()
{
    m_edit->clear();
}

void QuickConnectControls::focusField()
{
    m_edit->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, the next key typed replaces it.
    m_edit->selectAll();
}

void QuickConnectControls::setSuggestions(const QStringList &names)
{
    // Replaces the whole list; the completer works on this model and needs no update of its own.
    m_suggestions->setStringList(names);
}
