// The status report's time fields, apart from the handler (State::handleStatus).
//
// Thread-safety: pure functions.
#ifndef NUVRA_SERVER_STATUS_H_
#define NUVRA_SERVER_STATUS_H_

#include <cstdint>
#include <optional>

#include "server/state.h"

namespace nuvra {

// 0 when startedAt is unset; else whole milliseconds from startedAt to finishedAt, or to
// now while finishedAt is unset.
int64_t elapsedMs(const std::optional<TimePoint>& startedAt, const std::optional<TimePoint>& finishedAt, TimePoint now);

// Whole seconds since 1970 (rounded down); for an unset time the zero point in time, the
// first instant of year 1 UTC: -62135596800.
int64_t unixSeconds(const std::optional<TimePoint>& t);

}  // namespace nuvra

#endif  // NUVRA_SERVER_STATUS_H_
