#pragma once
// The ECC date of certificates and messages: an unsigned 16-bit count of days since
// 2016-08-01 in UTC; 0 means "not set".
#include <cstdint>
#include <ctime>
#include <string>

namespace engine {

using TECCDate = uint16_t;

// Days from 1970-01-01 to 2016-08-01, and from 1899-12-30 (the date-time origin) to it.
inline constexpr int64_t kECCDateUnixDays = 17014;
inline constexpr int64_t kECCDateDateTimeDays = 42583;

// The ECC date of a Unix time (seconds since 1970-01-01 UTC): whole days minus 17014,
// kept to 16 bits.
TECCDate ECCDateFromUnixTime(int64_t unixSeconds);

// The ECC date of a date-time (days since 1899-12-30, fraction = time of day); 0 when it
// lies before 2016-08-01 or 65536 days or more after it.
TECCDate ECCDateFromDateTime(double dateTime);

// Today's ECC date from the current UTC time (or the date set for tests).
TECCDate NowECCDate();

// The calendar date 2016-08-01 + d days as "YYYY-MM-DD"; 0 gives the empty text.
std::string ECCDateToText(TECCDate d);

// Test seam: while an instance lives, NowECCDate answers the given date.
class TECCDateFixedScope {
 public:
  explicit TECCDateFixedScope(TECCDate today);
  ~TECCDateFixedScope();
  TECCDateFixedScope(const TECCDateFixedScope&) = delete;
  TECCDateFixedScope& operator=(const TECCDateFixedScope&) = delete;

 private:
  int32_t previous_;
};

}  // namespace engine
