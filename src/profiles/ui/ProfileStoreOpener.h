#pragma once

#include "ProfileStore.h"
#include "ProfileStoreChoice.h"

#include <memory>

class QWidget;

// Opens the chosen store. A team database that wants a password libpq could not find gets one
// asked for here; it stays in the store's memory only.
std::unique_ptr<ProfileStore> openProfileStore(const ProfileStoreChoice &choice, QWidget *parent);
