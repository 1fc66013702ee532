// Display names of the small codes that identify device types, upper-computer software versions,
// step types and detail-data record kinds, and the charging / discharging classes of step types.
//
// Free functions without state; every result is a narrow code page 936 text returned by value.
// The step-type and record-kind names are language texts (they follow the language manager's
// current language); the device-type and version names are fixed texts. Safe on any thread.
#pragma once

#include <cstdint>
#include <string>

// Name of an upper-computer software version code (the 16-bit VerSWJ field). Codes 1 to 11 are
// the earlier generations; 12, the version this build writes, is "9.1.4.5(Current)". Any other
// code gives "Invalid SWJ Version(0x%04X)" with the low 16 bits. The whole argument is compared.
std::string SwjVerToStr(uint32_t code);

// Name of a device type; only the low 8 bits count. Unknown types give "Invld(0x%02X)".
std::string DevTypeToStr(uint32_t code);

// Text of a detail-data record kind (the whole argument is compared); an unknown kind gives the
// invalid-kind text followed by "(0x%02X)" with the low 8 bits.
std::string DFKindToStr(uint32_t code);

// True for exactly the 16 record kinds that DFKindToStr names (whole argument compared).
bool IsValidDFKind(uint32_t code);

// Text of a step type; only the low 8 bits count. An unknown type gives the invalid-step-type
// text followed by "(0x%02X)".
std::string StepTypeToStr(uint32_t code);

// Charging steps: 1, 3, 7, 9, 11, 14, 15, 21. Discharging steps: 2, 8, 10, 12, 16, 19, 20, 22
// (measuring resistance and pulses count as discharging). Every other type, the battery-pack
// charge 18 included, is neither. Only the low 8 bits count.
bool IsChargeStep(uint32_t code);
bool IsDischargeStep(uint32_t code);
