// The calendar date-time text that both message forms carry for a broken-down time:
// year-month-dayThour:minute:second followed by "Z" or "+hh:mm"/"-hh:mm", the process's local
// offset from UTC. Writing normalises the fields as local time; reading takes the fields as the
// time in the given zone (UTC without one) and delivers local time. Any thread.
#pragma once

#include <ctime>
#include <string>

namespace sl {

std::string dateTimeText(tm const& value);
// Clears `value`, then reads what it can of the text; unreadable fields stay 0.
void dateTimeFromText(char const* text, tm& value);

} // namespace sl
