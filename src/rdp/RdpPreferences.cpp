/*
 * Reads and writes the user's RDP choices through a short-lived QSettings object per call, so no
 * value is cached here. Enum choices go through a table of names shared by readChoice and
 * writeChoice, so that the store holds words and not numbers. An absent key yields a default, and
 * the time limit is held in range both on writing and on reading.
 */
#include "RdpPreferences.h"

#include <QSettings>

#include <cstddef>

namespace {

// The keys, as every version has stored them.
const QString kScalingKey = QStringLiteral("rdp/scalingMode");
const QString kGrabKey = QStringLiteral("rdp/keyboardGrab");
const QString kLayoutKey = QStringLiteral("rdp/keyboardLayout");
const QString kUnresponsiveKey = QStringLiteral("rdp/unresponsiveLimitSeconds");
const QString kToolBarKey = QStringLiteral("rdp/showToolBar");
const QString kAskBeforeTrustingKey = QStringLiteral("rdp/askBeforeTrustingNewCertificates");

// In seconds; both bounds are themselves allowed.
constexpr int kShortestUnresponsiveLimit = 5;
constexpr int kLongestUnresponsiveLimit = 3600;

// A choice and the text it is stored as; read back without regard to letter case.
template<typename Choice>
struct StoredName
{
    Choice choice;
    const char *text;
};

// These texts are what lies in users' settings; changing one makes the old value read as the
// fallback.
constexpr StoredName<RdpPreferences::ScalingMode> kScalingNames[] = {
        {RdpPreferences::ScalingMode::Fit, "Fit"},
        {RdpPreferences::ScalingMode::Actual, "Actual"},
        {RdpPreferences::ScalingMode::Dynamic, "Dynamic"},
};

constexpr StoredName<RdpPreferences::KeyboardGrab> kGrabNames[] = {
        {RdpPreferences::KeyboardGrab::Never, "Never"},
        {RdpPreferences::KeyboardGrab::Fullscreen, "Fullscreen"},
        {RdpPreferences::KeyboardGrab::Always, "Always"},
};

template<typename Choice, std::size_t N>
Choice readChoice(const QString &key, const StoredName<Choice> (&names)[N], Choice fallback)
{
    // An absent key gives an empty string, which matches no name and so ends in the fallback; a
    // stored "fit" still reads as Fit.
    const QString stored = QSettings().value(key).toString();
    for (const StoredName<Choice> &name : names) {
        if (stored.compare(QLatin1String(name.text), Qt::CaseInsensitive) == 0)
            return name.choice;
    }
    return fallback;
}

template<typename Choice, std::size_t N>
void writeChoice(const QString &key, const StoredName<Choice> (&names)[N], Choice choice)
{
    // A value missing from the table stores nothing and leaves the old entry in place, so a new
    // enumerator needs a table row too.
    for (const StoredName<Choice> &name : names) {
        if (name.choice == choice)
            QSettings().setValue(key, QString::fromLatin1(name.text));
    }
}

} // namespace

RdpPreferences::ScalingMode RdpPreferences::scalingMode()
{
    return readChoice(kScalingKey, kScalingNames, ScalingMode::Dynamic);
}

void RdpPreferences::setScalingMode(ScalingMode mode)
{
    writeChoice(kScalingKey, kScalingNames, mode);
}

RdpPreferences::KeyboardGrab RdpPreferences::keyboardGrab()
{
    return readChoice(kGrabKey, kGrabNames, KeyboardGrab::Fullscreen);
}

void RdpPreferences::setKeyboardGrab(KeyboardGrab grab)
{
    writeChoice(kGrabKey, kGrabNames, grab);
}

bool RdpPreferences::showToolBar()
{
    return QSettings().value(kToolBarKey, true).toBool();
}

void RdpPreferences::setShowToolBar(bool shown)
{
    QSettings().setValue(kToolBarKey, shown);
}

QString RdpPreferences::keyboardLayout()
{
    return QSettings().value(kLayoutKey).toString().trimmed();
}

void RdpPreferences::setKeyboardLayout(const QString &layout)
{
    // Blank text removes the key, so that keyboardLayout() returns empty, which stands for the
    // local layout.
    if (layout.trimmed().isEmpty())
        QSettings().remove(kLayoutKey);
    else
        QSettings().setValue(kLayoutKey, layout.trimmed());
}

int RdpPreferences::unresponsiveLimitSeconds()
{
    bool ok = false;
    const int stored = QSettings().value(kUnresponsiveKey).toInt(&ok);
    // A stored 2 reads as 5 and 10000 as 3600; an absent or non-numeric value gives the default,
    // not a bound.
    return ok ? qBound(kShortestUnresponsiveLimit, stored, kLongestUnresponsiveLimit)
              : kDefaultUnresponsiveLimitSeconds;
}

void RdpPreferences::setUnresponsiveLimitSeconds(int seconds)
{
    QSettings().setValue(kUnresponsiveKey,
                         qBound(kShortestUnresponsiveLimit, seconds, kLongestUnresponsiveLimit));
}

bool RdpPreferences::askBeforeTrustingNewCertificates()
{
    return QSettings().value(kAskBeforeTrustingKey, false).toBool();
}

void RdpPreferences::setAskBeforeTrustingNewCertificates(bool ask)
{
    QSettings().setValue(kAskBeforeTrustingKey, ask);
}

QString RdpPreferences::scalingModeName(ScalingMode mode)
{
    // Texts for display, unlike the stored names. Dynamic, and a value outside the enum, reach the
    // return below the switch.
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
