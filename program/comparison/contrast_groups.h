// The curve groups the comparison's tabs start with: those the profile stores under
// "ContrastCurveGroups" when their text can be read and names at least one group, else one group
// of test time against voltage (the group the program's default curve-group text names).
// Plain functions; the test windows' stored groups ("CurveGroups") play no part.
#pragma once

#include <cstdint>
#include <string>

#include "program/settings/curve_group.h"

inline constexpr uint32_t kContrastDefaultColour = 0x000000FF;  // the default group's voltage

// Test time against voltage, the voltage in kContrastDefaultColour.
CurveGroup DefaultContrastGroup();
// The text of the groups to start with, given the stored text (empty when none is stored).
std::wstring ContrastStartGroups(const std::wstring& stored);
