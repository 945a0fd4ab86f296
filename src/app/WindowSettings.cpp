#include "WindowSettings.h"

#include <QSettings>

namespace {

const QString geometryKey = QStringLiteral("window/geometry");
const QString confirmCloseSessionKey = QStringLiteral("window/confirmCloseSession");
const QString confirmQuitKey = QStringLiteral("window/confirmQuit");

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
