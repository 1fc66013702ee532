// Leading numbers of configuration texts.
//
// Counts, flags and bounds in the configuration file are decimal texts. They are read the way a
// tolerant reader reads them: optional white space, an optional sign and digits at the start of
// the text; whatever follows is ignored, and a text without digits reads as 0. Numbers are read
// in the "C" form (a '.' decimal point) whatever locale the process has set.
#pragma once

#include <cstdint>
#include <string_view>

namespace cnfg {

// The leading decimal integer of text: white space, optional sign, digits. 0 when there are no
// digits. A value beyond the 32-bit range is held at the nearest 32-bit limit.
int32_t LeadingInt(std::string_view text);

// The leading decimal floating-point number of text: white space, optional sign, digits with an
// optional fraction, then an optional exponent. 0.0 when no number starts the text. A number too
// large for a double gives an infinity of its sign; hexadecimal forms, "inf" and "nan" are not
// numbers here.
double LeadingDouble(std::string_view text);

// A double truncated toward zero into the 32-bit range (values beyond it are held at the limit).
int32_t TruncToInt32(double value);

}  // namespace cnfg
