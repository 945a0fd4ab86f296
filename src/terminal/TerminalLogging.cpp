/*
 * Defines the logging category, which by default lets warnings and anything more severe through.
 */
#include "TerminalLogging.h"

Q_LOGGING_CATEGORY(lcTerminal, "kestrune.terminal", QtWarningMsg)
