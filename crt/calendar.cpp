/*
 * Forwards the C runtime's calendar calls unchanged to the machine's calendar, so both layers
 * count days by the same code.
 */
#include "crt/calendar.h"

#include "pc/calendar.h"

namespace crt::calendar {

int64_t daysFromCivil(int year, int month, int day) { return pc::calendar::daysFromCivil(year, month, day); }
void civilFromDays(int64_t days, int& year, int& month, int& day) { pc::calendar::civilFromDays(days, year, month, day); }
int daysInMonth(int year, int month) { return pc::calendar::daysInMonth(year, month); }

}  // namespace crt::calendar
