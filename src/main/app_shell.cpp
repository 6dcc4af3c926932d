#include "main/app_shell.h"

void AppShell::rootBuilt()
{
    // Later screens hook their after-frame refreshes here.
    Q_EMIT rootBuiltAfterFrame();
}
