/*
 * Opens the store on a file in the temporary folder, a base that is constructed first.
 */
#include "support/temp_preferences_store.h"

TempPreferencesStore::TempPreferencesStore()
    : PreferencesStore(detail::TempPreferencesDir::dir.filePath(QStringLiteral("preferences.sqlite")))
{
}
