/*
 * Carries out a parsed request in the window and answers with an exit code and a text. Arguments
 * from another start are parsed first and then take the same path through handle(). There the
 * stored names are looked up before anything opens, then the sessions open, and dialogs are put
 * off until the answer has been returned. Quick Connect ends in the same openSession() as the
 * rest.
 */
#include "SessionRequestHandler.h"

#include "PlainMessageBox.h"
#include "ProfilesWindow.h"
#include "SessionLink.h"
#include "SessionTab.h"
#include "SessionWindow.h"
#include "StoredProfileLookup.h"

#include <QDir>
#include <QInputDialog>
#include <QTabWidget>
#include <QTimer>

namespace {

InstanceReply failure(const QString &message)
{
    return {CommandLineRequest::usageErrorExitCode, message + QLatin1Char('\n')};
}

} // namespace

SessionRequestHandler::SessionRequestHandler(SessionWindow *window)
    : QObject(window)
    , m_window(window)
{ }

InstanceReply SessionRequestHandler::handleArguments(const QStringList &arguments)
{
    const CommandLineRequest request = CommandLineRequest::parse(arguments, QDir::rootPath());
    // Such a request is answered from the parser's own code and text, without touching the window.
    if (request.endsAtOnce())
        return {request.exitCode(), request.output()};
    const InstanceReply reply = handle(request);
    // A failed request leaves the window where it is.
    if (reply.exitCode == 0)
        m_window->bringToFront();
    return reply;
}

InstanceReply SessionRequestHandler::handle(const CommandLineRequest &request)
{
    // The names are resolved together, so one that fails stops the request before its first
    // session opens.
    const StoredProfileLookup stored = StoredProfileLookup::find(request.storedProfileNames());
    if (!stored.error.isEmpty())
        return failure(stored.error);
    QList<Profile> profiles = stored.profiles;
    // Stored profiles open first and unstored ones after them, whatever order they were given in.
    profiles << request.unstoredProfiles();

    for (const Profile &profile : std::as_const(profiles))
        openSession(profile);
    // Dialogs run their own event loop; the caller's answer must not wait for them.
    if (request.wantsNewProfile()) {
        // The window is the timer's context: if it is destroyed first, the call is dropped and the
        // captured pointer is not used.
        QTimer::singleShot(0, m_window,
                           [window = m_window] { window->profilesTab()->newProfile(QString()); });
    }
    if (request.wantsQuickConnect())
        QTimer::singleShot(0, this, [this] { askQuickConnect(QString()); });
    return {};
}

void SessionRequestHandler::openSession(const Profile &profile)
{
    m_window->openSession(profile);
    // The signal needs a plain session tab in front; with another kind of page current, nothing is
    // emitted.
    if (const auto *tab = qobject_cast<const SessionTab *>(m_window->tabWidget()->currentWidget()))
        Q_EMIT sessionOpened(m_window->tabTitle(tab));
}

void SessionRequestHandler::askQuickConnect(const QString &initialText)
{
    QString text = initialText;
    // Repeats until a link parses or the user cancels or leaves the field blank. The text typed
    // last is offered again, so a mistake can be corrected without retyping.
    while (true) {
        bool ok = false;
        text = QInputDialog::getText(m_window, QStringLiteral("Quick Connect"),
                                     QStringLiteral("ssh://user@host:port or rdp://user@host:port"),
                                     QLineEdit::Normal, text, &ok)
                       .trimmed();
        if (!ok || text.isEmpty())
            return;
        const SessionLink link = SessionLink::parse(text);
        if (link.isValid()) {
            openSession(link.profile);
            return;
        }
        PlainMessageBox::warning(m_window, QStringLiteral("Quick Connect"), link.error);
    }
}
