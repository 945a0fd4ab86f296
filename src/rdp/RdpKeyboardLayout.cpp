/*
 * Finds the Windows keyboard-layout id to announce to the server. choose tries the user's override
 * first, then the detected local layout, and ends at US, so it yields a usable id whatever it is
 * given. Detection reduces each source to one XkbLayout holding the first layout and its variant,
 * and idForXkbLayout looks that pair up in the table. Throughout, an id of 0 means "not found" and
 * an empty layout means "unknown", which is what lets each step fall through to the next.
 */
#include "RdpKeyboardLayout.h"

#include <QFile>
#include <QRegularExpression>

#include <freerdp/locale/keyboard.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace RdpKeyboardLayout {

namespace {

struct XkbEntry
{
    const char *layout;
    // Null marks the plain layout's row, which also serves variants that have no row of their own.
    const char *variant;
    quint32 id;
};

// Variants first: a row with a variant wins over the plain layout's row.
const XkbEntry kXkbLayouts[] = {
        {"us", "intl", 0x20409},
        {"us", "dvorak", 0x10409},
        {"gb", "extd", KBD_UNITED_KINGDOM_EXTENDED},
        {"ca", "fr-legacy", KBD_CANADIAN_FRENCH_LEGACY},
        {"ca", "multix", 0x11009},
        {"ch", "fr", 0x100C},
        {"us", nullptr, KBD_US},
        {"de", nullptr, KBD_GERMAN},
        {"fr", nullptr, KBD_FRENCH},
        {"gb", nullptr, KBD_UNITED_KINGDOM},
        {"uk", nullptr, KBD_UNITED_KINGDOM},
        {"at", nullptr, KBD_GERMAN},
        {"ch", nullptr, KBD_SWISS_GERMAN},
        {"be", nullptr, KBD_BELGIAN_FRENCH},
        {"ca", nullptr, KBD_CANADIAN_FRENCH},
        {"es", nullptr, KBD_SPANISH},
        {"latam", nullptr, KBD_LATIN_AMERICAN},
        {"it", nullptr, KBD_ITALIAN},
        {"pt", nullptr, KBD_PORTUGUESE},
        {"br", nullptr, KBD_PORTUGUESE_BRAZILIAN_ABNT},
        {"nl", nullptr, KBD_DUTCH},
        {"dk", nullptr, KBD_DANISH},
        {"no", nullptr, KBD_NORWEGIAN},
        {"se", nullptr, KBD_SWEDISH},
        {"fi", nullptr, KBD_FINNISH},
        {"is", nullptr, KBD_ICELANDIC},
        {"ie", nullptr, KBD_UNITED_KINGDOM},
        {"pl", nullptr, KBD_POLISH_PROGRAMMERS},
        {"cz", nullptr, KBD_CZECH},
        {"sk", nullptr, KBD_SLOVAK},
        {"hu", nullptr, KBD_HUNGARIAN},
        {"si", nullptr, KBD_SLOVENIAN},
        {"hr", nullptr, KBD_CROATIAN},
        {"rs", nullptr, KBD_SERBIAN_CYRILLIC},
        {"ro", nullptr, KBD_ROMANIAN},
        {"bg", nullptr, KBD_BULGARIAN},
        {"gr", nullptr, KBD_GREEK},
        {"tr", nullptr, KBD_TURKISH_Q},
        {"ru", nullptr, KBD_RUSSIAN},
        {"ua", nullptr, KBD_UKRAINIAN},
        {"by", nullptr, KBD_BELARUSIAN},
        {"ee", nullptr, KBD_ESTONIAN},
        {"lv", nullptr, KBD_LATVIAN},
        {"lt", nullptr, KBD_LITHUANIAN_IBM},
        {"il", nullptr, KBD_HEBREW},
        {"ara", nullptr, KBD_ARABIC_101},
        {"ir", nullptr, KBD_FARSI},
        {"jp", nullptr, KBD_JAPANESE},
        {"kr", nullptr, KBD_KOREAN},
        {"cn", nullptr, KBD_CHINESE_SIMPLIFIED_US},
        {"tw", nullptr, KBD_CHINESE_TRADITIONAL_US},
        {"th", nullptr, KBD_THAI_KEDMANEE},
        {"vn", nullptr, KBD_VIETNAMESE},
};

XkbLayout parseNameWithVariant(const QString &text)
{
    // "fr(bepo)" is how XKB writes a layout with its variant in one name.
    static const QRegularExpression pattern(QStringLiteral("^([a-z]+)(?:\\(([^)]*)\\))?$"));
    // Lower-cased first because the pattern accepts only a to z in the layout. "FR(Bepo)" gives
    // "fr" and "bepo", "de" gives an empty variant, and "us2" does not match, which ends as id 0.
    const QRegularExpressionMatch match = pattern.match(text.trimmed().toLower());
    if (!match.hasMatch())
        return {};
    return {match.captured(1), match.captured(2)};
}

XkbLayout queryX11()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for and the
    // failed connection still has to be released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    static const char name[] = "_XKB_RULES_NAMES";
    XkbLayout result;
    // The 1 asks for the atom only if it exists, so a server without the property answers
    // XCB_ATOM_NONE and no atom is created. The length leaves out the terminating NUL.
    const xcb_intern_atom_cookie_t atomCookie
            = xcb_intern_atom(connection, 1, sizeof(name) - 1, name);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (atom && atom->atom != XCB_ATOM_NONE && screen) {
        // The length is counted in 32-bit units, so up to 4096 bytes are read; the 0 after the
        // connection leaves the property in place.
        const xcb_get_property_cookie_t cookie = xcb_get_property(
                connection, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 1024);
        if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
            // Built with an explicit length because the value has NULs between its fields. The
            // bytes are copied, so the reply can be freed afterwards.
            const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply));
            result = fromRulesNames(value);
            free(reply);
        }
    }
    // Replies belong to the caller and come from malloc. A null atom is fine for free.
    free(atom);
    xcb_disconnect(connection);
    return result;
}

XkbLayout fromSystemConfiguration()
{
    QFile file(QStringLiteral("/etc/default/keyboard"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    XkbLayout result;
    // The anchor skips commented-out lines. The quotes are optional: XKBLAYOUT="de,us" and
    // XKBLAYOUT=de,us both lead to "de".
    static const QRegularExpression line(QStringLiteral("^\\s*(XKBLAYOUT|XKBVARIANT)=\"?([^\"]*)"));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        if (!match.hasMatch())
            continue;
        const QString first = match.captured(2).section(QLatin1Char(','), 0, 0).trimmed();
        // If a name occurs twice, the later line wins.
        if (match.captured(1) == QLatin1String("XKBLAYOUT"))
            result.layout = first;
        else
            result.variant = first;
    }
    return result;
}

bool isKnownLayout(quint32 id)
{
    size_t count = 0;
    RDP_KEYBOARD_LAYOUT *layouts = freerdp_keyboard_get_layouts(
            RDP_KEYBOARD_LAYOUT_TYPE_STANDARD | RDP_KEYBOARD_LAYOUT_TYPE_VARIANT
                    | RDP_KEYBOARD_LAYOUT_TYPE_IME,
            &count);
    bool known = false;
    // A missing list counts as "not known", so a hex override is then refused.
    for (size_t i = 0; layouts && i < count && !known; ++i)
        known = layouts[i].code == id;
    freerdp_keyboard_layouts_free(layouts, count);
    return known;
}

} // namespace

quint32 idForXkbLayout(const QString &layout, const QString &variant)
{
    const QByteArray name = layout.trimmed().toLower().toLatin1();
    const QByteArray kind = variant.trimmed().toLower().toLatin1();
    // Two passes: the exact variant first, then the plain row. "us" with "dvorak" gives 0x10409,
    // while "de" with "nodeadkeys" has no row of its own and becomes plain German. The second pass
    // ignores the variant altogether.
    for (const XkbEntry &entry : kXkbLayouts) {
        if (name == entry.layout && entry.variant && kind == entry.variant)
            return entry.id;
    }
    for (const XkbEntry &entry : kXkbLayouts) {
        if (name == entry.layout && !entry.variant)
            return entry.id;
    }
    return 0;
}

XkbLayout fromRulesNames(const QByteArray &property)
{
    // Layouts are field 2 and variants field 3. With layouts "us,fr" and variants ",bepo" the
    // result is "us" with no variant, because the lists are matched by position.
    const QList<QByteArray> fields = property.split('\0');
    if (fields.size() < 3)
        return {};
    const auto first = [](const QByteArray &list) {
        return QString::fromLatin1(list).section(QLatin1Char(','), 0, 0).trimmed();
    };
    return {first(fields.at(2)), fields.size() > 3 ? first(fields.at(3)) : QString()};
}

XkbLayout detectLocalLayout()
{
    if (qEnvironmentVariableIsSet("DISPLAY")) {
        const XkbLayout x11 = queryX11();
        // An X server without a usable property does not end the search.
        if (!x11.layout.isEmpty())
            return x11;
    }
    // Wayland compositors and consoles take their layout from these, as XKB itself does.
    if (qEnvironmentVariableIsSet("XKB_DEFAULT_LAYOUT")) {
        return {qEnvironmentVariable("XKB_DEFAULT_LAYOUT").section(QLatin1Char(','), 0, 0),
                qEnvironmentVariable("XKB_DEFAULT_VARIANT").section(QLatin1Char(','), 0, 0)};
    }
    return fromSystemConfiguration();
}

quint32 parseOverride(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        bool ok = false;
        // The check against FreeRDP's list keeps a mistyped number from being announced: "0x407"
        // passes, "0x" fails to parse and gives 0.
        const quint32 id = trimmed.mid(2).toUInt(&ok, 16);
        return ok && isKnownLayout(id) ? id : 0;
    }
    // A name that does not parse comes back empty, finds no row and so gives 0 as well.
    const XkbLayout named = parseNameWithVariant(trimmed);
    return idForXkbLayout(named.layout, named.variant);
}

Choice choose(const QString &overrideText, const XkbLayout &local)
{
    // An override that names nothing known is passed over silently; the source text then shows
    // what was used instead.
    if (const quint32 id = parseOverride(overrideText))
        return {id, QStringLiteral("from the preference")};
    const QString localName = local.variant.isEmpty()
            ? local.layout
            : QStringLiteral("%1(%2)").arg(local.layout, local.variant);
    if (const quint32 id = idForXkbLayout(local.layout, local.variant))
        return {id, QStringLiteral("from the local keyboard (%1)").arg(localName)};
    // Both remaining cases announce US and differ only in the reason given to the user.
    if (local.layout.isEmpty())
        return {UsLayout, QStringLiteral("assumed, the local keyboard layout is unknown")};
    return {UsLayout,
            QStringLiteral("assumed, the local keyboard layout %1 has no Windows id")
                    .arg(localName)};
}

QString layoutName(quint32 id)
{
    const char *name = freerdp_keyboard_get_layout_name_from_id(id);
    return name ? QString::fromUtf8(name) : QStringLiteral("unknown layout");
}

QString describe(const Choice &choice)
{
    // The three-argument arg replaces its places in one pass, so a percent sign inside a name or
    // source is not expanded again. The id is padded to eight hex digits, 0x407 becoming 00000407.
    return QStringLiteral("%1 (0x%2) %3")
            .arg(layoutName(choice.id),
                 QStringLiteral("%1").arg(choice.id, 8, 16, QLatin1Char('0')), choice.source);
}

} // namespace RdpKeyboardLayout
