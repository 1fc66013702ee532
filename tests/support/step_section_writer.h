// The step-section writer for fixtures (records/step_section_writer.h) under the names the
// tests use, and the variable records that fixtures place into a section's blobs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "records/step_section_writer.h"

namespace testsupport {

using VYK90::FixStepSectionCrc;
using VYK90::SectionVarItem;
using VYK90::StepSectionContent;
using VYK90::StepSectionLayout;
using VYK90::WriteStepSection;

// A 16- or 24-byte variable record: two bytes, a 16-bit word, three words (and two more).
std::vector<uint8_t> VarRecordBytes(uint8_t b0, uint8_t b1, uint16_t half,
                                    std::array<uint32_t, 3> words, bool withTail,
                                    std::array<uint32_t, 2> tail = {});

}  // namespace testsupport
