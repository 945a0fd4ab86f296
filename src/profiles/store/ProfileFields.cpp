/*
 * Holds the constant table that ties each profile field's column name, JSON key and column
 * definition to its Profile member. Callers walk it through profileFields() instead of naming
 * fields one by one, as the importer's text check does.
 */
#include "ProfileFields.h"

namespace {

using namespace Qt::StringLiterals;

// The defaults repeat the initial values in Profile, such as 22 and 'SSH', so a change to one
// needs the other. The port is an int, which a QString member pointer cannot reach; code using
// text must skip its null.
constexpr ProfileField fields[] = {
        {"name"_L1, "name"_L1, "TEXT NOT NULL UNIQUE"_L1, &Profile::name},
        {"host"_L1, "host"_L1, "TEXT NOT NULL DEFAULT ''"_L1, &Profile::host},
        {"port"_L1, "port"_L1, "INTEGER NOT NULL DEFAULT 22"_L1, nullptr},
        {"username"_L1, "username"_L1, "TEXT NOT NULL DEFAULT ''"_L1, &Profile::username},
        {"domain"_L1, "domain"_L1, "TEXT NOT NULL DEFAULT ''"_L1, &Profile::domain},
        {"folder_path"_L1, "folderPath"_L1, "TEXT NOT NULL DEFAULT ''"_L1, &Profile::folderPath},
        {"protocol"_L1, "protocol"_L1, "TEXT NOT NULL DEFAULT 'SSH'"_L1, &Profile::protocol},
        {"auth_mode"_L1, "authMode"_L1, "TEXT NOT NULL DEFAULT 'Password'"_L1, &Profile::authMode},
        {"private_key_path"_L1, "privateKeyPath"_L1, "TEXT NOT NULL DEFAULT ''"_L1,
         &Profile::privateKeyPath},
        {"known_hosts_policy"_L1, "knownHostsPolicy"_L1, "TEXT NOT NULL DEFAULT 'Ask'"_L1,
         &Profile::knownHostsPolicy},
        {"rdp_security_mode"_L1, "rdpSecurityMode"_L1, "TEXT NOT NULL DEFAULT 'Negotiate'"_L1,
         &Profile::rdpSecurityMode},
        {"rdp_performance_profile"_L1, "rdpPerformanceProfile"_L1,
         "TEXT NOT NULL DEFAULT 'Balanced'"_L1, &Profile::rdpPerformanceProfile},
        {"tags"_L1, "tags"_L1, "TEXT NOT NULL DEFAULT ''"_L1, &Profile::tags},
};

} // namespace

std::span<const ProfileField> profileFields()
{
    // The array has static storage, so the span stays valid for the whole run.
    return fields;
}
