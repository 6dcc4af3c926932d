#pragma once

#include "http/router.h"

// An OpenAI-style "/v1/chat/completions" that writes a short thinking text.
// Errors use the {"error": {"message", "code"}} form such clients read.
class ChatRoutes
{
public:
    void registerRoutes(Router &router);

    static ApiReply error(int status, const QString &message, const QString &code);

private:
    static ApiReply complete(const ApiRequest &request);
};
