// Captions and unit texts of the record columns of version-9022 detail records, and the captions
// of the record layer's fixed grid columns.
//
// Each function reads the language manager's current language once: Chinese (0) and English (1)
// have captions, every other language gives an empty text. Results are narrow code page 936
// texts returned by value. No state; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

// Caption of a record-data column id (kind 0x01), auxiliary voltages and temperatures 1 to 256
// included ("AuxVolt12", "辅助温度3"); empty for any other id, the third id of each auxiliary
// triple included.
std::string VarIdToName(uint32_t id);

// Unit text of a record-data column id (" ", a single blank, for unit-less columns); the same
// text in Chinese and English; empty for any other id and in any other language.
std::string VarIdToUnit(uint32_t id);

// Caption of a column of the record layer of the grid (record-data ids of the fixed columns and
// record statistics ids 0x0F400001 to 0x0F400011); empty for any other id.
std::string RecordColumnNames(uint32_t id);
