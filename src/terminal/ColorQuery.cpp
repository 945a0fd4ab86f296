/*
 * Reads a colour query, looks the colours up in the theme and builds one escape sequence for each
 * "?" it can answer. Malformed queries give an empty result.
 */
#include "ColorQuery.h"

#include <QList>

namespace {

QByteArray component(int value)
{
    // Times 257 repeats the byte, so 255 becomes ffff and 128 becomes 8080; padding turns 5 into
    // 0505.
    return QByteArray::number(value * 257, 16).rightJustified(4, '0');
}

QByteArray answer(const QByteArray &code, const QColor &color, const QByteArray &terminator)
{
    return "\x1b]" + code + ';' + ColorQuery::xtermColor(color) + terminator;
}

} // namespace

QByteArray ColorQuery::xtermColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return "rgb:" + component(rgb.red()) + '/' + component(rgb.green()) + '/'
            + component(rgb.blue());
}

QByteArray ColorQuery::reply(const QByteArray &payload, const TerminalTheme::ThemeInfo &theme,
                             const QByteArray &terminator)
{
    const QList<QByteArray> fields = payload.split(';');
    if (fields.size() < 2)
        return {};
    bool ok = false;
    const int code = fields.first().toInt(&ok);
    if (!ok)
        return {};
    QByteArray replies;
    if (code == 4) {
        // Pairs of index and "?"; pairs that set a colour are not ours to change.
        for (qsizetype i = 1; i + 1 < fields.size(); i += 2) {
            // "4;1;?;7;?" gives two replies, for entries 1 and 7. A bad index skips its own pair
            // and leaves the others alone.
            const int index = fields.at(i).toInt(&ok);
            if (ok && index >= 0 && index <= 255 && fields.at(i + 1) == "?")
                replies += answer("4;" + QByteArray::number(index),
                                  TerminalTheme::indexedColor(theme, index), terminator);
        }
        return replies;
    }
    if (code < 10 || code > 12)
        return {};
    // "10;?;?" asks for 10 and 11 in turn, as xterm reads it.
    for (qsizetype i = 1; i < fields.size() && code + i - 1 <= 12; ++i) {
        // The number still moves on past a skipped field: "10;red;?" is answered for 11 alone.
        if (fields.at(i) != "?")
            continue;
        const int asked = int(code + i - 1);
        // The cursor is drawn in the foreground colour.
        const QColor color = asked == 11 ? theme.background : theme.foreground;
        replies += answer(QByteArray::number(asked), color, terminator);
    }
    return replies;
}
