#pragma once

#include "Profile.h"

#include <QString>

class QSqlQuery;

// How a profile becomes a table row and back, the same for every store.

// "id" and then the field table's columns, comma-separated: the column list of every read.
QString profileColumnList();
// "(columns) VALUES (?, …)" for the field table's columns, bound by bindProfileWriteForm().
QString profileInsertColumns();
// "column = ?, …" for the field table's columns, bound by bindProfileWriteForm().
QString profileUpdateAssignments();
// The canonical form a store writes: fields a protocol does not use get their defaults.
Profile profileWriteForm(const Profile &profile);
// Binds the write form of every field, in table order, one positional value each.
void bindProfileWriteForm(QSqlQuery &query, const Profile &profile);
// Reads a row selected with profileColumnList() and brings it into canonical form.
Profile readProfileRow(const QSqlQuery &query);
