/*
 * Stamps steps with the wall clock, carries them through a message and does millisecond arithmetic
 * on them. The span and age are taken from the first and last entries as they stand in the list,
 * so they rely on the order of appending; nothing sorts the entries.
 */
#include "profiling/TimingLog.h"

#include "Reflection.h"
#include "presentation/Message.h"

namespace service {

namespace {

hx::time::DateTime shifted(hx::time::DateTime const& time, int offsetMs)
{
    // Goes through one millisecond total so that the carry comes out right: 10 s 900 ms shifted by
    // 250 is 11150, hence 11 s 150 ms; shifted by -950 it is 9950, hence 9 s 950 ms.
    int64_t const total = time.seconds() * 1000 + int64_t(offsetMs) + int64_t(time.milliseconds());
    int64_t const seconds = total / 1000;
    return hx::time::DateTime(seconds, static_cast<uint32_t>(total - seconds * 1000));
}

int64_t betweenMs(hx::time::DateTime const& start, hx::time::DateTime const& stop)
{
    // Signed arithmetic lets the millisecond parts differ either way: from 1 s 900 ms to 3 s 100
    // ms is 2000 + 100 - 900 = 1200.
    return (stop.seconds() - start.seconds()) * 1000 + int64_t(stop.milliseconds()) - int64_t(start.milliseconds());
}

} // namespace

TimingLogEntry::TimingLogEntry(std::string const& name, std::string const& text)
    : mName(name)
    , mText(text)
    , mTime(hx::time::DateTime::Current())
{
}

void TimingLogEntry::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "TimingLogEntry");
    // deserialize reads the three strings in this same order; a change here needs the same change
    // there.
    message.WriteString(mName);
    message.WriteString(mText);
    message.WriteString(mTime.ToISO8601_w_MS(true));
}

sl::ISerializable* TimingLogEntry::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    std::string time;
    message.ReadString(mName);
    message.ReadString(mText);
    message.ReadString(time);
    bool ok = false;
    mTime = hx::time::DateTime::FromISO8601(time, ok, false);
    return this;
}

void TimingLog::add(std::string const& name, std::string const& text)
{
    mEntries.emplace_back(name, text);
}

int64_t TimingLog::durationMs() const
{
    return mEntries.empty() ? 0 : betweenMs(startTime(), stopTime());
}

hx::time::DateTime TimingLog::startTime() const
{
    return mEntries.empty() ? hx::time::DateTime() : mEntries.front().mTime;
}

hx::time::DateTime TimingLog::stopTime() const
{
    return mEntries.empty() ? hx::time::DateTime() : mEntries.back().mTime;
}

std::vector<TimingLogEntry> TimingLog::translate(int offsetMs) const
{
    std::vector<TimingLogEntry> moved = mEntries;
    for (TimingLogEntry& entry : moved)
        entry.mTime = shifted(entry.mTime, offsetMs);
    return moved;
}

bool TimingLog::olderThan(int ageMs) const
{
    // A first entry that lies ahead of this clock gives a negative age and so does not count as
    // older than a positive limit.
    return !mEntries.empty() && betweenMs(startTime(), hx::time::DateTime::Current()) > ageMs;
}

void TimingLog::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "TimingLog");
    sl::RpcProperty<std::vector<TimingLogEntry>>::serialize(
        message, const_cast<std::vector<TimingLogEntry>*>(&mEntries));
}

sl::ISerializable* TimingLog::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    mEntries.clear();
    sl::RpcProperty<std::vector<TimingLogEntry>>::deserialize(&mEntries, message);
    return this;
}

} // namespace service
