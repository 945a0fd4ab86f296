#include "PlainText.h"

#include <QTextDocument>

namespace PlainText {

QString forMarkupGuess(const QString &text)
{
    // The widgets guess with this same function; what it passes is shown as it is.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString forMnemonicLabel(const QString &text)
{
    QString label = text;
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return label;
}

} // namespace PlainText
