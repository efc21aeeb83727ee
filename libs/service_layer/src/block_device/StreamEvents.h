// The vocabulary of file-stream events: the names that results and events carry, the bits that
// qualify an event, and the open-mode names a user passes to open. Both peers read the same texts,
// so they never change. Constants only; any thread.
#pragma once

#include <string>

namespace service::events {

inline std::string const completedEvent = "complete";
inline std::string const cancelEvent = "cancel";
inline std::string const openRdEvent = "open4read";
inline std::string const openWrEvent = "open4write";
inline std::string const openRdWrEvent = "open4readwrite";
inline std::string const closeEvent = "close";
inline std::string const truncateEvent = "truncate";
inline std::string const ioErrorEvent = "ioError";
inline std::string const ioReadErrorEvent = "ioReadError";
inline std::string const fileListEvent = "directoryListing";
inline std::string const selectMultipleEvent = "selectMultiple";
inline std::string const selectEvent = "select";
inline std::string const outputProgressEvent = "outputProgress";
inline std::string const progressEvent = "progress";

// What an event is: an event with EVENT_LAST_PART or EVENT_FINAL ends its request.
enum EVENT_PROPERTIES : int {
    // A cache starts the block afresh.
    EVENT_FIRST_PART = 1,
    // The block, or the write, is complete.
    EVENT_LAST_PART = 2,
    EVENT_FINAL = 4,
    EVENT_FROM_CACHE = 8,
};

constexpr bool isFinalEvent(int properties)
{
    return (properties & (EVENT_LAST_PART | EVENT_FINAL)) != 0;
}

} // namespace service::events

namespace service::block_device::StreamMode {

inline std::string const APPEND = "append";
inline std::string const READ = "read";
inline std::string const UPDATE = "update";
inline std::string const WRITE = "write";

} // namespace service::block_device::StreamMode
