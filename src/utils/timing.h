#pragma once

#include <QCoro/QCoroTask>
#include <chrono>

class QObject;

// Every wait the app makes runs through one scale factor so that tests (and the
// start-up benchmark) can shrink seconds to milliseconds or to nothing.
namespace Timing {

using Ms = std::chrono::milliseconds;

double scale();
void setScale(double factor);

// The duration after scaling; never negative.
Ms scaled(Ms d);
inline int scaledMs(Ms d) { return int(scaled(d).count()); }

// Waits d (scaled) on the event loop.
QCoro::Task<> delay(Ms d);
// The same wait on a timer that belongs to `owner`: when the owner is destroyed the
// timer stops with it and the awaiting coroutine gets OwnerGone (utils/owned_call.h).
QCoro::Task<> delay(Ms d, QObject *owner);

// Named durations.
inline constexpr Ms startupWait{500};     // theme/language init runs alongside this
inline constexpr Ms themeAnimation{200};  // colour transition when the theme changes

// Session and accounts.
inline constexpr Ms integralRetryBase{500};   // credit refresh back-off: base * 2^n
inline constexpr Ms loginRetryWait{1000};     // between network-type login/registration attempts
inline constexpr Ms registerCloseDelay{500};  // registration dialog closes after success
inline constexpr Ms splashMinimum{2500};      // splash screen before the session check
inline constexpr Ms splashAfterLoad{1000};    // spinner gone, then navigate
inline constexpr Ms splashAnimation{1500};    // logo fade/scale controller

// Daily check-in.
inline constexpr Ms checkInRequestTimeout{10000};
inline constexpr Ms checkInSuccessAnimation{800};
inline constexpr Ms checkInOverlay{3000};      // success overlay stays this long
inline constexpr Ms calendarColourAnimation{300};

// Birth-data form.
inline constexpr Ms baziRetryWait{1000};              // between the two chart attempts
inline constexpr Ms baziRefreshedMessage{1000};       // "credits refreshed" bar
inline constexpr Ms baziStillInsufficientMessage{2000};
inline constexpr Ms baziRefreshFailedMessage{1000};

// Chart analysis run and its typing.
inline constexpr Ms analysisPollInterval{3000};     // between two status requests
inline constexpr Ms afterQuickAnalysis{800};        // quick analysis typed, then the waiting bubble
inline constexpr Ms beforeResultTyping{500};        // a fresh bubble for the result, then typing
inline constexpr Ms beforeRecommendations{800};     // result typed, then the products
inline constexpr Ms recommendationRetry{2000};      // the products are not ready yet (202)
inline constexpr Ms typingStart{300};               // the quick analysis bubble shown, then typing
inline constexpr Ms typingParagraphPause{300};      // after each paragraph break
inline constexpr Ms typingResultPause{15};          // per character of the backend analysis
inline constexpr Ms typingCleanupInterval{500};     // stale status bubbles removed while typing

// Self-loading product recommendations (a message whose stored products are unreadable).
inline constexpr Ms recommendationListStart{100};   // shown, then the first request
inline constexpr Ms recommendationListRetry{2000};  // the products are not ready yet (202)

// Question flow (one question to the backend and its answer).
inline constexpr Ms questionTimeLimit{180000};      // failure reported; the poll goes on for a late answer
inline constexpr Ms questionLongWait{90000};        // "taking longer than expected"
inline constexpr Ms questionProgressInterval{30000}; // "still processing (n s)"
inline constexpr Ms questionThinkingLimit{60000};   // the thinking text, at most
inline constexpr Ms questionPollInterval{3500};     // between two status requests
inline constexpr Ms questionPollBackoff{7000};      // instead, after five failed requests
inline constexpr Ms questionPollRequestLimit{20000}; // one status request
inline constexpr Ms questionResultClear{300};       // late answer: the notice cleared, then "received"
inline constexpr Ms questionResultReceived{800};    // "received" shown, then the answer

// Dream interpretation.
inline constexpr Ms dreamPollInterval{2000};   // between two status requests
inline constexpr Ms dreamPollRetry{3000};      // after a failed status request
inline constexpr Ms dreamRequestLimit{30000};  // one dream request or status request
inline constexpr Ms dreamResendWait{1000};     // a request that found no server, then once more
inline constexpr Ms dreamProgressTick{100};    // one step of the simulated progress
inline constexpr Ms dreamSavedMessage{2000};   // "result saved" / "save failed" bar

// Videos.
inline constexpr Ms videoProbeInterval{300000}; // the media host's speed probe, at most this often
inline constexpr Ms videoProbeSlow{500};        // a probe slower than this means a slow connection
inline constexpr Ms videoProbeTimeout{10000};   // a probe still silent after this counts as no answer
inline constexpr Ms videoHeartShown{800};       // double-click heart, then hidden again
inline constexpr Ms videoHeartAnimation{700};
inline constexpr Ms videoLikedMessage{2000};    // "liked" bar

// Wallpaper viewer messages.
inline constexpr Ms wallpaperLikeMessage{1000};   // "liked" / "already liked"
inline constexpr Ms wallpaperSavedMessage{6000};  // saved, with the path and "Open Folder"
inline constexpr Ms wallpaperErrorMessage{4000};  // a failed like, download or save

} // namespace Timing
