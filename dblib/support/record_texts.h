// One-line log texts of the shared records that the library's log lines name (code page 936).
// The library's own records carry theirs as members (ChlTestRef::ToStr, ChlInfoS::ToStr).
#pragma once

#include <string>

#include "records/data_record.h"
#include "records/test_info.h"

namespace VYK90 {

// "DFDATA: <kind>测号:n, 数号:n, 工号:n, <step type>, 工时(微秒):,  <us>,压(V):v, 流(mA):c,
// 温(摄氏):" of the 36-byte fixed part of a detail record. Replaces the content of `out` and
// returns it.
std::string& DFDataToStr(const DfFixed9022& fixed, std::string& out);
// "TestInfo: 长度: <length word>, ".
std::string& TestInfoToStr(const TestInfo& test, std::string& out);

}  // namespace VYK90
