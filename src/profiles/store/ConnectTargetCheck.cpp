/*
 * Runs the save and connect checks in turn, then tests host and username itself; the first problem
 * found is the one returned.
 */
#include "ConnectTargetCheck.h"

#include "ProfileValidation.h"

namespace {

bool isUnsafeName(const QString &name)
{
    if (name.trimmed().startsWith(QLatin1Char('-')))
        return true;
    for (const QChar c : name) {
        // Format characters are invisible ones such as zero-width joiners, which isSpace() does
        // not report. An empty name passes, so requiring one is left to the profile checks.
        if (c.isSpace() || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

QString connectTargetProblem(const Profile &profile)
{
    for (const ProfileCheck check : {ProfileCheck::Save, ProfileCheck::Connect}) {
        const QString problem = profileProblem(profile, check);
        if (!problem.isEmpty())
            return problem;
    }
    // The connect check leaves RDP names to the backend; here they are outside input all the same.
    if (isUnsafeName(profile.host))
        return QStringLiteral(
                "Host must not begin with \"-\" or contain spaces or control characters.");
    if (isUnsafeName(profile.username))
        return QStringLiteral(
                "Username must not begin with \"-\" or contain spaces or control characters.");
    return {};
}
