#pragma once

#include <QString>
#include <QStringList>

// The colon-separated parts of a jump host or a forward spec, where an IPv6 address sits in
// brackets so that its own colons do not split it. Brackets are taken off the parts.
namespace SshHostPort {

// Empty on unbalanced brackets or text beside a bracketed part (as in "[::1]x").
[[nodiscard]] QStringList split(const QString &text, bool *ok);
// A port of 1 to 65535 in decimal digits only; 0 otherwise.
[[nodiscard]] int port(const QString &text);
// host, with brackets around an IPv6 address.
[[nodiscard]] QString bracketed(const QString &host);

} // namespace SshHostPort
