#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class ProfileSettings;

// The keys of a remote desktop connection file about sound, microphone, shared folders,
// monitors and the display, and how they become a profile's RDP settings.
namespace RdpFileDevices {

// Lower-case key names.
const QStringList &keys();
// values: the file's values by lower-case key. Keys whose value has no place in a profile
// (a Windows drive letter, a colour depth of 8 bits) are added to leftOut as written.
void apply(const QHash<QString, QString> &values, ProfileSettings &settings, QStringList *leftOut);

} // namespace RdpFileDevices
