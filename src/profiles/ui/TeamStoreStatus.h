#pragma once

#include <QString>

class TeamProfileRepository;

// The Profiles tab's status line for a team store: where it is, and when it is not usable, why
// and what the user or the database owner can do about it. Plain text, quoting the server.
QString teamStoreStatus(const TeamProfileRepository &team);
