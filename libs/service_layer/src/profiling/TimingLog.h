// service::TimingLog: a small profiling record that travels with one piece of work. A producer
// appends time-stamped steps; the record goes by value to another process (serialised as
// "TimingLog" holding an array of "TimingLogEntry" values, times as ISO 8601 UTC text with
// milliseconds); the receiver shifts the times onto its own clock (translate), appends its own
// steps and measures the whole sequence from its first entry to its last.
// A value without locks; one thread at a time.
#pragma once

#include "presentation/IProperty.h"
#include "time/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {

class TimingLogEntry : public sl::ISerializable {
public:
    TimingLogEntry() = default;
    // Stamped with the current wall-clock time.
    TimingLogEntry(std::string const& name, std::string const& text);

    void serialize(sl::Message& message) const override;
    sl::ISerializable* deserialize(sl::Message& message) override;

    // Who made the step, a free remark, and when.
    std::string mName;
    std::string mText;
    hx::time::DateTime mTime;
};

class TimingLog : public sl::ISerializable {
public:
    void add(std::string const& name, std::string const& text);

    // Stop minus start in milliseconds; 0 for an empty log.
    int64_t durationMs() const;
    // The first and the last entry's time; the zero time for an empty log.
    hx::time::DateTime startTime() const;
    hx::time::DateTime stopTime() const;
    // The entries with every time shifted by `offsetMs`; the log itself stays.
    std::vector<TimingLogEntry> translate(int offsetMs) const;
    // Started more than `ageMs` ago by the wall clock; false for an empty log.
    bool olderThan(int ageMs) const;

    void serialize(sl::Message& message) const override;
    // Empties the log and appends the entries read, in order.
    sl::ISerializable* deserialize(sl::Message& message) override;

    std::vector<TimingLogEntry> mEntries;
};

} // namespace service
