#pragma once

#include <QLoggingCategory>

// Diagnostics of the terminal kit; never terminal contents, which can hold anything the user
// typed or a program printed.
Q_DECLARE_LOGGING_CATEGORY(lcTerminal)
