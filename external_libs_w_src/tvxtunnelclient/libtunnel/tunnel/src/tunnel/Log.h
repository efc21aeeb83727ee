// The tunnel client's process-wide log: one line per call, "[Level][file:line] pieces", to a log
// file when one is open, else to standard error. The file is the user's alone (0600, an older one
// narrowed to that) and never opened through a link; a line that cannot be written (a full disk) is
// lost, said once on standard error, and once the file takes lines again, how many were lost is its
// next line. Usable from any thread: one mutex serialises the level test, each line and every
// change of level or file. Never throws on a bad file.
#pragma once

#include "tunnel/ErrorMessage.h"

#include <sstream>
#include <string>
#include <type_traits>

namespace tx {

enum LogLevel : int { Debug = 0, Info = 1, Notice = 2, Warn = 3, Error = 4 };

void logexec(char const* file, int line, int level, std::string const& p1, std::string const& p2, std::string const& p3,
    std::string const& p4, std::string const& p5);
void setMinLogLevel(int level);
// Opens (truncating) the log file; an empty path or a failed open sends the log back to standard
// error and returns false. The same path as before returns true at once.
bool setLogfile(std::string const& path);

namespace detail {
template <typename T> std::string piece(T const& value)
{
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
        return std::to_string(value);
    } else if constexpr (std::is_same_v<T, ErrorMessage>) {
        return toText(value);
    } else if constexpr (std::is_convertible_v<T const&, std::string>) {
        return std::string(value);
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}
} // namespace detail

template <typename A1, typename A2 = std::string, typename A3 = std::string, typename A4 = std::string,
    typename A5 = std::string>
void log(char const* file, int line, int level, A1 const& a1, A2 const& a2 = {}, A3 const& a3 = {}, A4 const& a4 = {},
    A5 const& a5 = {})
{
    logexec(file, line, level, detail::piece(a1), detail::piece(a2), detail::piece(a3), detail::piece(a4),
        detail::piece(a5));
}

} // namespace tx

#define TX_LOG(level, ...) ::tx::log(__FILE__, __LINE__, level, __VA_ARGS__)
