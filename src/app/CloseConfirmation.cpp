#include "CloseConfirmation.h"

#include "WindowSettings.h"

#include <QCheckBox>
#include <QMessageBox>

namespace {

// keepAsking: where the "Don't ask again" answer goes.
bool ask(QWidget *parent, bool asking, void (*keepAsking)(bool), const QString &title,
         const QString &text)
{
    if (!asking)
        return true;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Tab names come from profiles and links; they are never markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    auto *dontAsk = new QCheckBox(QStringLiteral("&Don't ask again"), &box);
    box.setCheckBox(dontAsk);
    if (box.exec() != QMessageBox::Yes)
        return false;
    if (dontAsk->isChecked())
        keepAsking(false);
    return true;
}

QString sessionCount(int liveSessions)
{
    return liveSessions == 1 ? QStringLiteral("Close 1 open session?")
                             : QStringLiteral("Close %1 open sessions?").arg(liveSessions);
}

} // namespace

bool CloseConfirmation::confirmCloseSession(QWidget *parent, const QString &tabName)
{
    return ask(parent, WindowSettings::confirmCloseSession(),
               &WindowSettings::setConfirmCloseSession, QStringLiteral("Close Session"),
               QStringLiteral("Close the open session '%1'?").arg(tabName));
}

// Closing a window or a split's tab ends its sessions as closing their tabs would, so the tabs'
// setting holds.
bool CloseConfirmation::confirmCloseSessions(QWidget *parent, const QString &title,
                                             int liveSessions)
{
    if (liveSessions < 1)
        return true;
    return ask(parent, WindowSettings::confirmCloseSession(),
               &WindowSettings::setConfirmCloseSession, title, sessionCount(liveSessions));
}

bool CloseConfirmation::confirmQuit(QWidget *parent, int liveSessions)
{
    if (liveSessions < 1)
        return true;
    return ask(parent, WindowSettings::confirmQuit(), &WindowSettings::setConfirmQuit,
               QStringLiteral("Quit Kestrune"), sessionCount(liveSessions));
}
