#pragma once

#include <QString>

// Cleaning of text that crosses between the program and the user.
namespace TextFilters {

constexpr int maxTitleLength = 256;

// Drops control and bidirectional-override characters and caps the length, so a program
// cannot disguise the window title.
QString sanitizeTitle(const QString &title);

// Keeps tab and newline, drops every other control character (ESC among them) so pasted text
// cannot end bracketed paste or inject commands; line breaks become carriage returns.
QString sanitizePaste(const QString &text);

} // namespace TextFilters
