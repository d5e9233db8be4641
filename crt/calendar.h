#pragma once
// The proleptic Gregorian calendar, as the machine's clocks count it: days since 1970-01-01
// and back, and the days of a month.
#include <cstdint>

namespace crt::calendar {

int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(int64_t days, int& year, int& month, int& day);
int daysInMonth(int year, int month);  // month 1-12

}  // namespace crt::calendar
