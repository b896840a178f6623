/*
 * Converts between TECCDate day counts, Unix seconds, floating DateTime values and YYYY-MM-DD
 * text. NowECCDate answers the process-wide fixed date when one is set through TECCDateFixedScope,
 * else the real clock.
 */
#include "engine/ecc_date.h"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

// -1: no fixed date; else the date NowECCDate answers.
std::atomic<int32_t> gFixedToday{-1};

// Rounds toward minus infinity: FloorDiv(-1, 86400) is -1, so the last second before the Unix
// epoch falls on the day before it.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Counts from a March-based year so February ends it; z = 0 traces to year 1969, month index 10,
  // day 1, and the m <= 2 step turns that into 1970-01-01.
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

}  // namespace

TECCDate ECCDateFromUnixTime(int64_t unixSeconds) {
  // No range check here, unlike ECCDateFromDateTime, which answers 0 outside 0..65535.
  return static_cast<TECCDate>(static_cast<uint64_t>(FloorDiv(unixSeconds, 86400) - kECCDateUnixDays));
}

TECCDate ECCDateFromDateTime(double dateTime) {
  if (!std::isfinite(dateTime)) return 0;
  const double days = std::floor(dateTime) - static_cast<double>(kECCDateDateTimeDays);
  if (days < 0 || days >= 65536) return 0;
  return static_cast<TECCDate>(days);
}

TECCDate NowECCDate() {
  const int32_t fixed = gFixedToday.load(std::memory_order_relaxed);
  if (fixed >= 0) return static_cast<TECCDate>(fixed);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ECCDateFromUnixTime(static_cast<int64_t>(ts.tv_sec));
}

std::string ECCDateToText(TECCDate d) {
  if (d == 0) return std::string();
  int64_t y;
  unsigned m, day;
  CivilFromDays(kECCDateUnixDays + d, y, m, day);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, day);
  return buf;
}

// Saves the previous fixed date and restores it on destruction, so nested scopes unwind in reverse
// order.
TECCDateFixedScope::TECCDateFixedScope(TECCDate today)
    : previous_(gFixedToday.exchange(today, std::memory_order_relaxed)) {}

TECCDateFixedScope::~TECCDateFixedScope() { gFixedToday.store(previous_, std::memory_order_relaxed); }

}  // namespace engine
