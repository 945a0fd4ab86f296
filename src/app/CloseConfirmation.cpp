/*
 * Puts a yes or no question before a session or the window closes, unless the user has switched
 * that question off. Both public functions go through ask(), which reads and writes one QSettings
 * key per question, so silencing one leaves the other active.
 */
#include "CloseConfirmation.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QSettings>

namespace {

const QString closeSessionKey = QStringLiteral("window/confirmCloseSession");
const QString quitKey = QStringLiteral("window/confirmQuit");

bool ask(QWidget *parent, const QString &settingsKey, const QString &title, const QString &text)
{
    // A missing key counts as true, so the question appears until a "no more" has been stored.
    if (!QSettings().value(settingsKey, true).toBool())
        return true;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Tab names come from profiles and links; they are never markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    auto *dontAsk = new QCheckBox(QStringLiteral("&Don't ask again"), &box);
    box.setCheckBox(dontAsk);
    // A tick beside any answer but Yes is dropped; storing it would make later closes go through
    // unasked.
    if (box.exec() != QMessageBox::Yes)
        return false;
    if (dontAsk->isChecked())
        QSettings().setValue(settingsKey, false);
    return true;
}

} // namespace

bool CloseConfirmation::confirmCloseSession(QWidget *parent, const QString &tabName)
{
    return ask(parent, closeSessionKey, QStringLiteral("Close Session"),
               QStringLiteral("Close the open session '%1'?").arg(tabName));
}

bool CloseConfirmation::confirmQuit(QWidget *parent, int liveSessions)
{
    if (liveSessions < 1)
        return true;
    return ask(parent, quitKey, QStringLiteral("Quit Kestrune"),
               liveSessions == 1 ? QStringLiteral("Close 1 open session?")
                                 : QStringLiteral("Close %1 open sessions?").arg(liveSessions));
}
