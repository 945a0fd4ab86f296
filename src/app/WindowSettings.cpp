/*
 * Keeps the window geometry, the close confirmations and the sessions to reopen in QSettings. Each
 * call makes a short-lived QSettings object, so nothing is cached here and a read sees the latest
 * write. The saved layout is tied to the identity of the profile store it was saved with.
 */
#include "WindowSettings.h"

#include "SessionLayout.h"

#include <QSettings>

namespace {

const QString geometryKey = QStringLiteral("window/geometry");
const QString confirmCloseSessionKey = QStringLiteral("window/confirmCloseSession");
const QString confirmQuitKey = QStringLiteral("window/confirmQuit");
const QString reopenSessionsKey = QStringLiteral("window/reopenSessions");
const QString openSessionsKey = QStringLiteral("window/openSessions");
const QString openSessionsStoreKey = QStringLiteral("window/openSessionsStore");

} // namespace

QByteArray WindowSettings::geometry()
{
    return QSettings().value(geometryKey).toByteArray();
}

void WindowSettings::setGeometry(const QByteArray &geometry)
{
    QSettings().setValue(geometryKey, geometry);
}

bool WindowSettings::confirmCloseSession()
{
    // Confirmations default to true: the user is asked until a stored choice says otherwise.
    return QSettings().value(confirmCloseSessionKey, true).toBool();
}

void WindowSettings::setConfirmCloseSession(bool confirm)
{
    QSettings().setValue(confirmCloseSessionKey, confirm);
}

bool WindowSettings::confirmQuit()
{
    return QSettings().value(confirmQuitKey, true).toBool();
}

void WindowSettings::setConfirmQuit(bool confirm)
{
    QSettings().setValue(confirmQuitKey, confirm);
}

bool WindowSettings::reopenSessions()
{
    return QSettings().value(reopenSessionsKey, false).toBool();
}

void WindowSettings::setReopenSessions(bool reopen)
{
    QSettings settings;
    settings.setValue(reopenSessionsKey, reopen);
    // Without the choice nothing is kept: a later choice must not bring back old sessions.
    if (!reopen) {
        settings.remove(openSessionsKey);
        settings.remove(openSessionsStoreKey);
    }
}

// Gives an empty layout when the store differs or the saved JSON cannot be parsed. A layout saved
// for store A and requested for B is withheld but not deleted.
SessionLayout WindowSettings::openSessions(const QString &storeIdentity)
{
    const QSettings settings;
    // A missing key reads as an empty string, which would equal an empty identity, so that case is
    // refused first.
    if (storeIdentity.isEmpty() || settings.value(openSessionsStoreKey).toString() != storeIdentity)
        return {};
    return SessionLayout::fromJson(settings.value(openSessionsKey).toByteArray())
            .value_or(SessionLayout());
}

void WindowSettings::setOpenSessions(const SessionLayout &layout, const QString &storeIdentity)
{
    QSettings settings;
    // Layout and identity are written together, because openSessions() checks one before using the
    // other.
    settings.setValue(openSessionsKey, layout.toJson());
    settings.setValue(openSessionsStoreKey, storeIdentity);
}
