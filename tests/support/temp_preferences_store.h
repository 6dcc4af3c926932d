#pragma once

#include "utils/preferences_store.h"

#include <QTemporaryDir>

namespace detail {
// Holds the folder so that it exists before the store opens and outlives it.
struct TempPreferencesDir
{
    QTemporaryDir dir;
};
} // namespace detail

// A preferences store on a fresh file in a temporary folder, removed with the object.
class TempPreferencesStore : private detail::TempPreferencesDir, public PreferencesStore
{
public:
    TempPreferencesStore();
    QString dirPath() const { return dir.path(); }
};
