/*
 * Turns a Konsole colour scheme into a ThemeInfo and answers which colour a 256-colour index has
 * under it. Parsing starts from the built-in defaults and overwrites them entry by entry, so a
 * failure at any stage still leaves sixteen palette colours behind. The strict entry point reports
 * a failure to its caller, while the lenient one logs it and returns whatever was filled in.
 */
#include "TerminalTheme.h"

#include "TerminalLogging.h"

#include <QFile>
#include <QHash>

namespace TerminalTheme {

namespace {

constexpr int kMaxSchemeBytes = 256 * 1024;

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

// Needs three integers from 0 to 255; spaces around them are trimmed and parts after the third are
// ignored, so "10, 20, 30, 40" gives (10, 20, 30).
std::optional<QColor> parseColor(const QString &value)
{
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() < 3)
        return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        channels[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || channels[i] < 0 || channels[i] > 255)
            return std::nullopt;
    }
    return QColor(channels[0], channels[1], channels[2]);
}

} // namespace

ThemeInfo defaultTheme()
{
    ThemeInfo theme;
    theme.name = QStringLiteral("Breeze");
    theme.foreground = rgb(252, 252, 252);
    theme.background = rgb(35, 38, 39);
    theme.palette = {rgb(35, 38, 39),    rgb(237, 21, 21),  rgb(17, 209, 22),  rgb(246, 116, 0),
                     rgb(29, 153, 243),  rgb(155, 89, 182), rgb(26, 188, 156), rgb(252, 252, 252),
                     rgb(127, 140, 141), rgb(192, 57, 43),  rgb(28, 220, 154), rgb(253, 188, 75),
                     rgb(61, 174, 233),  rgb(142, 68, 173), rgb(22, 160, 133), rgb(255, 255, 255)};
    return theme;
}

// The theme pointer must be valid, while errorString may be null. A syntax error returns before
// any entry is applied, leaving pure defaults; a bad colour keeps the entries that did parse.
bool parseKonsoleTheme(const QString &path, ThemeInfo *theme, QString *errorString)
{
    *theme = defaultTheme();
    auto fail = [errorString](const QString &message) {
        if (errorString)
            *errorString = message;
        return false;
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    // One byte beyond the limit is requested so that a file of exactly the limit passes and a
    // larger one is noticed without loading it whole.
    const QByteArray data = file.read(kMaxSchemeBytes + 1);
    if (data.size() > kMaxSchemeBytes)
        return fail(QStringLiteral("%1 is too large for a colour scheme").arg(path));

    QHash<QString, QHash<QString, QString>> sections;
    QString section;
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the "\r" of files with Windows line ends.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))
            || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return fail(QStringLiteral("%1:%2: unterminated section").arg(path).arg(i + 1));
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // An index of 0 means an empty key and -1 a missing "="; both are errors, as is an entry
        // before the first section.
        if (eq <= 0 || section.isEmpty())
            return fail(QStringLiteral("%1:%2: expected key=value").arg(path).arg(i + 1));
        // The split is at the first "=", so a value may contain more of them. A repeated key
        // overwrites the earlier value.
        sections[section][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }

    auto colorOf = [&](const QString &name) -> std::optional<QColor> {
        const auto it = sections.constFind(name);
        if (it == sections.constEnd() || !it->contains(QStringLiteral("Color")))
            return std::nullopt;
        return parseColor(it->value(QStringLiteral("Color")));
    };

    QStringList problems;
    auto take = [&](const QString &name, QColor *target) {
        if (const auto color = colorOf(name))
            *target = *color;
        else
            problems.append(name);
    };
    take(QStringLiteral("Foreground"), &theme->foreground);
    take(QStringLiteral("Background"), &theme->background);
    for (int i = 0; i < 8; ++i) {
        // Writing by index relies on the sixteen default entries being in place. Color3 goes to
        // slot 3 and Color3Intense to slot 11.
        take(QStringLiteral("Color%1").arg(i), &theme->palette[i]);
        take(QStringLiteral("Color%1Intense").arg(i), &theme->palette[i + 8]);
    }
    const QString description
            = sections.value(QStringLiteral("General")).value(QStringLiteral("Description"));
    if (!description.isEmpty())
        theme->name = description.left(128);

    if (!problems.isEmpty())
        return fail(QStringLiteral("%1: missing or malformed colours: %2")
                            .arg(path, problems.join(QStringLiteral(", "))));
    return true;
}

ThemeInfo loadKonsoleTheme(const QString &path)
{
    ThemeInfo theme;
    QString error;
    // A broken file still gives a usable theme, the defaults filling the gaps.
    if (!parseKonsoleTheme(path, &theme, &error))
        qCWarning(lcTerminal) << "theme not loaded:" << error;
    return theme;
}

QColor indexedColor(const ThemeInfo &theme, int index)
{
    if (index < 0 || index > 255)
        return theme.foreground;
    if (index < 16)
        return index < theme.palette.size() ? theme.palette.at(index) : theme.foreground;
    // Index 208 gives cube 192, whose base-6 digits are 5, 2 and 0, hence (255, 135, 0).
    if (index < 232) {
        static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
        const int cube = index - 16;
        return QColor(levels[cube / 36], levels[(cube / 6) % 6], levels[cube % 6]);
    }
    // The ramp runs from 8 at index 232 to 238 at index 255.
    const int grey = 8 + (index - 232) * 10;
    return QColor(grey, grey, grey);
}

} // namespace TerminalTheme
