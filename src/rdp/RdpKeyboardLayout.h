#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The Windows keyboard-layout id a connection announces, from the local XKB layout or the
// user's override. A server maps scan codes through it, so a wrong id turns ö into ";".
namespace RdpKeyboardLayout {

struct XkbLayout
{
    QString layout;
    QString variant;
};

struct Choice
{
    quint32 id = 0;
    // For the event log: where the id came from.
    QString source;
};

constexpr quint32 UsLayout = 0x409;

// 0 for an XKB layout without a Windows counterpart.
quint32 idForXkbLayout(const QString &layout, const QString &variant = {});
// The first layout and its variant from the X server's _XKB_RULES_NAMES property (rules, model,
// layouts, variants, options, each NUL-terminated; layouts and variants comma-separated).
XkbLayout fromRulesNames(const QByteArray &property);
// The active XKB layout of the X display named by DISPLAY, then the XKB environment, then the
// system's keyboard configuration; empty when none says.
XkbLayout detectLocalLayout();
// An override as stored in the preference: an XKB name ("de", "fr(bepo)") or a hex id
// ("0x407"); 0 when it names nothing known.
quint32 parseOverride(const QString &text);
// The override when it is set and valid, else the local layout, else US.
Choice choose(const QString &overrideText, const XkbLayout &local);
QString layoutName(quint32 id);
// "German (0x00000407) from the local keyboard (de)".
QString describe(const Choice &choice);

} // namespace RdpKeyboardLayout
