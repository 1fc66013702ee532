// The level and line key of the database library's own error lines in the log.
#pragma once

namespace DovrelLog {

inline constexpr int kError = 2;
inline constexpr int kLineKey = 110;

}  // namespace DovrelLog
