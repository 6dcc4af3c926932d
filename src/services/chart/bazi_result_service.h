#pragma once

#include "models/bazi_result.h"

#include <QList>

// The user's chart results in the preferences store: "bazi_results" (JSON texts,
// oldest first, at most 20) and "last_bazi_result".
class BaziResultService
{
public:
    static BaziResultService &instance();

    static constexpr int maxResults = 20;

    // Never raises; false when not stored (logged). A "bazi_results" that is there but
    // could not be read is not written over, so the save fails and keeps it.
    bool saveBaziResult(const BaziResult &result);
    // Oldest first. A damaged entry is skipped and logged, and stays stored as it is,
    // so one bad text never hides the rest of the history.
    QList<BaziResult> getAllBaziResults() const;
    // Raises GeneralError when the store refuses.
    void clearAllBaziResults();

private:
    BaziResultService() = default;
};
