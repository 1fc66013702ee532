// The log lines of the DCIR window's deletions and copies (code page 936 texts), written to the
// process log. Any thread.
#pragma once

#include <string>

namespace dcir {

inline constexpr int kDcirLogCode = 656;
inline constexpr int kDcirPLogCode = 653;  // the DCIR-and-power window
inline constexpr int kDcirClipboardLogCode = 651;

void LogDeleteSelected(int code = kDcirLogCode);  // trace: "执行删除dcr操作..."
void LogDeleteAll(int code = kDcirLogCode);       // trace: "删除所有dcr..."
void LogClipboardFailure(int code = kDcirClipboardLogCode);  // error: "复制dcr数据时，锁定剪贴板失败"

// error: "<operation>: <text>", the text (wide) in code page 936; the report settings and export.
void LogReportError(const char* operation, const std::wstring& text, int code = kDcirLogCode);

// warn: "<path>: <cause>" for a parameter file that was not read; the path is native (UTF-8),
// the cause code page 936.
void LogParamFileNotRead(const std::string& path, const char* cause, int code = kDcirPLogCode);

}  // namespace dcir
