// CDataChlInfo: the descriptive records of one opened test-data file (device, test and step
// program of the channel) and the texts the reports and dialogs build from them: begin and end
// times, batch, creator, remark, battery barcode and the step table.
//
// It reads through a cache that it does not own (the cache must outlive it). Initialize loads the
// records once; later calls change nothing. No lock: one object belongs to the thread that built
// it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/device_info.h"
#include "records/step_info.h"
#include "records/test_info.h"

class CDataCache;

class CDataChlInfo {
public:
  static constexpr size_t kStepColumns = 22;
  using StepRow = std::array<std::wstring, kStepColumns>;

  explicit CDataChlInfo(CDataCache* cache);
  CDataChlInfo(const CDataChlInfo&) = delete;
  CDataChlInfo& operator=(const CDataChlInfo&) = delete;
  ~CDataChlInfo();

  // Loads the records once; without a reader the object stays not loaded.
  void Initialize();
  void Release();
  bool IsLoaded() const { return m_loaded; }

  // Largest of the eight current ranges, never below 0.
  float GetMaxCurrentRange() const;
  // Largest of the four voltage ranges, never below 0.
  float GetMaxVoltageRange() const;

  // Narrow code page 936 texts.
  std::string GetStartTimeText() const;
  std::string GetEndTimeText() const;
  std::string GetBatchText() const;
  std::string GetCreatorText() const;
  std::string GetRemarkText() const;
  std::string GetBarcodeText() const;

  // Texts 0 (step number) and 1 (step-type name) of a step of the current program; the others
  // stay empty. An index beyond the steps leaves all 22 empty.
  void FormatStep(size_t step, StepRow& texts) const;
  // The 22 texts of FormatStep, each followed by a TAB.
  void GetStepName(std::wstring& row, size_t step) const;

  const VYK90::st_DeviceInfo& Device() const { return m_device; }
  // The numbers that name the channel in reports and file names: the device information's device
  // id, unit and channel. The test information holds numbers of its own, which need not agree.
  uint32_t DeviceNumber() const { return m_device.DevID; }
  uint8_t UnitNumber() const { return m_device.UnitID; }
  uint8_t ChannelNumber() const { return m_device.ChlID; }
  const VYK90::TestInfo& Test() const { return m_test; }
  const VYK90::NewStepInfo& StepProgram() const { return m_steps; }
  bool HasChannelImages() const { return m_images; }
  uint16_t FormatCode() const { return m_format; }

  // The file's full lists (format code 130), in file order; the current records are their last
  // entries.
  std::vector<VYK90::st_DeviceInfo> m_devices;
  std::vector<VYK90::TestInfo> m_tests;
  std::vector<VYK90::NewStepInfo> m_programs;

private:
  bool m_loaded = false;
  CDataCache* m_cache = nullptr;
  uint16_t m_format = 0;
  VYK90::st_DeviceInfo m_device;
  VYK90::TestInfo m_test;
  VYK90::NewStepInfo m_steps;
  bool m_images = false;
};

// The 22 step-table column titles in the current language, with or without their units.
void BuildStepTableTitlesWithUnits(std::array<std::wstring, CDataChlInfo::kStepColumns>& titles);
void BuildStepTableTitles(std::array<std::wstring, CDataChlInfo::kStepColumns>& titles);
// Those titles joined, each followed by a TAB, trailing TABs removed.
std::wstring GetStepTableHeaderWithUnits();
std::wstring GetStepTableHeader();
