/*
 * Holds one process-wide pointer to the installed AppContext; the accessors assert that it and the
 * wanted member exist, except now, which falls back to the system clock.
 */
#include "utils/app_context.h"

#include "utils/clock.h"

#include <QtGlobal>

namespace {
// Not owned: install only stores the pointer.
AppContext *g_context = nullptr;
}

AppContext &AppContext::current()
{
    Q_ASSERT_X(g_context, "AppContext::current", "no context installed");
    return *g_context;
}

QDateTime AppContext::now()
{
    const Clock *clock = g_context ? g_context->clock : nullptr;
    return clock ? clock->now() : QDateTime::currentDateTime();
}

PreferencesStore &AppContext::prefs()
{
    Q_ASSERT_X(current().preferences, "AppContext::prefs", "no preferences store in the context");
    return *current().preferences;
}

Navigator &AppContext::nav()
{
    Q_ASSERT_X(current().navigator, "AppContext::nav", "no navigator in the context");
    return *current().navigator;
}

bool AppContext::isInstalled() { return g_context != nullptr; }

void AppContext::install(AppContext *context) { g_context = context; }
