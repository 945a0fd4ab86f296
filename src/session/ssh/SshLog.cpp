/*
 * Defines the Qt logging category for SSH; warnings and worse pass by default.
 */
#include "SshLog.h"

Q_LOGGING_CATEGORY(lcSsh, "kestrune.ssh", QtWarningMsg)
