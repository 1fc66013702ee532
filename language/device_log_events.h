// Display names and mark classes of device-log event codes.
//
// Event codes come in three ranges: device events 0 to 77, client operations 0xFFF00001 to
// 0xFFF00042 and server events 0xFFFF0001 to 0xFFFF0012. No state; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

// The current language's text of the event, followed by "(0x%08X)" with the code. A code
// without a name (0xFFF00010 among them) gives the text of "未定义错误码" (text id 735).
std::string LogEventToStr(uint32_t code);

// The row-mark class of an event: 0 none, 1 hint, 2 warning, 3 error.
int ClassifyCode(int32_t code);
