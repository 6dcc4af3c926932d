#pragma once

#include <chrono>

// Every wait the app makes runs through one scale factor so that tests (and the
// start-up benchmark) can shrink seconds to milliseconds or to nothing.
namespace Timing {

using Ms = std::chrono::milliseconds;

double scale();
void setScale(double factor);

// The duration after scaling; never negative.
Ms scaled(Ms d);
inline int scaledMs(Ms d) { return int(scaled(d).count()); }

// Named durations.
inline constexpr Ms startupWait{500};     // theme/language init runs alongside this
inline constexpr Ms themeAnimation{200};  // colour transition when the theme changes

} // namespace Timing
