#pragma once
// The proleptic Gregorian calendar: days since 1970-01-01 and back, and the days of a month.
// Pure arithmetic, the same for every clock of the machine and for the program.
#include <cstdint>

namespace pc::calendar {

int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(int64_t days, int& year, int& month, int& day);
bool isLeapYear(int year);
int daysInMonth(int year, int month);  // month 1-12

}  // namespace pc::calendar
