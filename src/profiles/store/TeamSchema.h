#pragma once

#include <QSqlError>
#include <QString>

class QSqlDatabase;

// The team database's tables live in a schema of their own, "kestrune", beside whatever else the
// database holds. The version row lets a later program migrate or refuse.
namespace TeamSchema {

// 2 added profile_settings.
constexpr int currentVersion = 2;
inline constexpr char notificationChannel[] = "kestrune_profiles";

// Creates what is missing, under an advisory lock so that two members starting at once do not
// race. No error when the schema is ready, else the reason with the server's SQLSTATE.
QSqlError ensure(QSqlDatabase &db);

} // namespace TeamSchema
