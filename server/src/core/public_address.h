#pragma once

#include <QString>

// The address clients reach this server at, e.g. "http://127.0.0.1:8787";
// known once the server listens.
struct PublicAddress
{
    QString base;
};
