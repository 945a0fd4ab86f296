#include "ConnectTargetCheck.h"

#include "ProfileValidation.h"

QString connectTargetProblem(const Profile &profile, MissingUser missingUser)
{
    for (const ProfileCheck check : {ProfileCheck::Save, ProfileCheck::Connect}) {
        const QString problem = missingUser == MissingUser::AskedAtConnect
                ? profileProblemBesidesUser(profile, check)
                : profileProblem(profile, check);
        if (!problem.isEmpty())
            return problem;
    }
    // The connect check leaves RDP names to the backend; here they are outside input all the same.
    if (nameHazard(profile.host) != NameHazard::None)
        return QStringLiteral(
                "Host must not begin with \"-\" or contain spaces or control characters.");
    if (nameHazard(profile.username) != NameHazard::None)
        return QStringLiteral(
                "Username must not begin with \"-\" or contain spaces or control characters.");
    return {};
}
