// Precompiled once and reused by every test: Qt Test, the Qt modules and QCoro.
// Only headers from outside the project, so editing a fake never rebuilds it.
#pragma once

#include "app_precompiled.h"

#include <QAbstractItemModelTester>
#include <QHttpServer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroSignal>
