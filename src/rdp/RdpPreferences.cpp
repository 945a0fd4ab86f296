#include "RdpPreferences.h"

#include <QSettings>

namespace RdpPreferences {

namespace {

const QString kScalingKey = QStringLiteral("rdp/scalingMode");
const QString kGrabKey = QStringLiteral("rdp/keyboardGrab");
const QString kLayoutKey = QStringLiteral("rdp/keyboardLayout");
const QString kUnresponsiveKey = QStringLiteral("rdp/unresponsiveLimitSeconds");
constexpr int kShortestUnresponsiveLimit = 5;
constexpr int kLongestUnresponsiveLimit = 3600;
const QString kToolBarKey = QStringLiteral("rdp/showToolBar");
const QString kAskBeforeTrustingKey = QStringLiteral("rdp/askBeforeTrustingNewCertificates");

} // namespace

ScalingMode scalingMode()
{
    const QString stored = QSettings().value(kScalingKey).toString();
    if (stored.compare(QLatin1String("Fit"), Qt::CaseInsensitive) == 0)
        return ScalingMode::Fit;
    if (stored.compare(QLatin1String("Actual"), Qt::CaseInsensitive) == 0)
        return ScalingMode::Actual;
    return ScalingMode::Dynamic;
}

void setScalingMode(ScalingMode mode)
{
    static const char *const names[] = {"Fit", "Actual", "Dynamic"};
    QSettings().setValue(kScalingKey, QString::fromLatin1(names[int(mode)]));
}

KeyboardGrab keyboardGrab()
{
    const QString stored = QSettings().value(kGrabKey).toString();
    if (stored.compare(QLatin1String("Never"), Qt::CaseInsensitive) == 0)
        return KeyboardGrab::Never;
    if (stored.compare(QLatin1String("Always"), Qt::CaseInsensitive) == 0)
        return KeyboardGrab::Always;
    return KeyboardGrab::Fullscreen;
}

void setKeyboardGrab(KeyboardGrab grab)
{
    static const char *const names[] = {"Never", "Fullscreen", "Always"};
    QSettings().setValue(kGrabKey, QString::fromLatin1(names[int(grab)]));
}

bool showToolBar()
{
    return QSettings().value(kToolBarKey, true).toBool();
}

void setShowToolBar(bool shown)
{
    QSettings().setValue(kToolBarKey, shown);
}

QString keyboardLayout()
{
    return QSettings().value(kLayoutKey).toString().trimmed();
}

void setKeyboardLayout(const QString &layout)
{
    if (layout.trimmed().isEmpty())
        QSettings().remove(kLayoutKey);
    else
        QSettings().setValue(kLayoutKey, layout.trimmed());
}

int unresponsiveLimitSeconds()
{
    bool ok = false;
    const int stored = QSettings().value(kUnresponsiveKey).toInt(&ok);
    return ok ? qBound(kShortestUnresponsiveLimit, stored, kLongestUnresponsiveLimit)
              : kDefaultUnresponsiveLimitSeconds;
}

void setUnresponsiveLimitSeconds(int seconds)
{
    QSettings().setValue(kUnresponsiveKey,
                         qBound(kShortestUnresponsiveLimit, seconds, kLongestUnresponsiveLimit));
}

bool askBeforeTrustingNewCertificates()
{
    return QSettings().value(kAskBeforeTrustingKey, false).toBool();
}

void setAskBeforeTrustingNewCertificates(bool ask)
{
    QSettings().setValue(kAskBeforeTrustingKey, ask);
}

QString scalingModeName(ScalingMode mode)
{
    switch (mode) {
    case ScalingMode::Fit:
        return QStringLiteral("Fit to Window");
    case ScalingMode::Actual:
        return QStringLiteral("100%");
    case ScalingMode::Dynamic:
        break;
    }
    return QStringLiteral("Dynamic Resolution");
}

} // namespace RdpPreferences
