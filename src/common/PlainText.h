#pragma once

#include <QString>

// Tool tips and the labels of standard dialogs guess whether their text is markup, and buttons,
// tabs and menu entries read "&" as a shortcut mark. Names, hosts and the contents of files
// shown there pass through these, so that they show literally.
namespace PlainText {

// For a place that renders text it takes for markup: such text is handed over escaped.
[[nodiscard]] QString forMarkupGuess(const QString &text);

// For a button, tab or menu entry: every "&" is shown and none marks a shortcut.
[[nodiscard]] QString forMnemonicLabel(const QString &text);

} // namespace PlainText
