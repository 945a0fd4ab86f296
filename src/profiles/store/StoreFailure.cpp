/*
 * Runs the checks made before a profile or folder is saved and returns a failure, which is empty
 * when the check passes.
 */
#include "StoreFailure.h"

#include "ProfileValidation.h"

StoreFailure StoreFailure::ofNewProfile(const Profile &profile)
{
    return profileProblem(profile, ProfileCheck::Save);
}

StoreFailure StoreFailure::ofChangedProfile(const Profile &profile)
{
    // Only a change has its id checked, and 0 passes.
    if (profile.id < 0)
        return QStringLiteral("Invalid profile data.");
    return ofNewProfile(profile);
}

StoreFailure StoreFailure::ofFolderPath(const QString &normalizedPath)
{
    if (normalizedPath.isEmpty())
        return QStringLiteral("Folder path is required.");
    return {};
}
