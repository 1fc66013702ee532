#include "program/data/data_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>

#include "language/type_names.h"
#include "logging/log_file.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics_internal.h"
#include "program/data/qdr_base.h"
#include "program/data/qdr_file.h"

namespace {

constexpr int kLogCode = 653;

std::mutex g_providerMutex;
StatisticsSettingsProvider g_provider;

}  // namespace

StatisticsSettingsProvider SetStatisticsSettingsProvider(StatisticsSettingsProvider provider)
{
  std::lock_guard<std::mutex> guard(g_providerMutex);
  std::swap(g_provider, provider);
  return provider;
}

StatisticsSettings CurrentStatisticsSettings()
{
  StatisticsSettingsProvider p;
  {
    std::lock_guard<std::mutex> guard(g_providerMutex);
    p = g_provider;
  }
  return p ? p() : StatisticsSettings{};
}

namespace stats_detail {

bool ReadRaw(CDataCache* cache, uint64_t pos, const uint8_t*& bytes)
{
  CDataAdapter* a = cache ? cache->Adapter() : nullptr;
  bytes = nullptr;
  if (!a || !a->SeekMain(pos)) return false;
  uint64_t at = 0;
  return a->GetPosition(at, bytes) && bytes != nullptr;
}

void RecordCopy::Assign(const uint8_t* bytes, uint32_t length, const VYK90::VarInfoTable* layout,
                        int32_t auxCount)
{
  std::memcpy(&m_raw.Fixed, bytes, sizeof m_raw.Fixed);
  const uint32_t var = length > 36 ? std::min<uint32_t>(length - 36, VYK90::kVarPartSize) : 0;
  if (var < m_varLength) std::memset(m_var + var, 0, m_varLength - var);
  std::memcpy(m_var, bytes + 36, var);
  m_varLength = var;
  m_raw.VarData = m_var;
  m_record.SetLayout(layout);
  m_record.Set(130, &m_raw, auxCount);
}

void RecordCopy::AssignEntry(const VYK90::ChlPos& entry, uint32_t varLength,
                             const VYK90::VarInfoTable* layout, int32_t auxCount)
{
  m_raw.Fixed = entry.Fixed;
  std::memset(m_var, 0, sizeof m_var);
  if (entry.VarBuffer && varLength >= 1 && varLength <= 767)
    std::memcpy(m_var, entry.VarBuffer.get(), varLength);
  m_varLength = sizeof m_var;
  m_raw.VarData = m_var;
  m_record.SetLayout(layout);
  m_record.Set(130, &m_raw, auxCount);
}

}  // namespace stats_detail

CDataStatistics::CDataStatistics(CDataCache* cache) : m_cache(cache)
{
  const uint16_t f = Format();
  if (f == 19 || f == 129 || f == 130 || !m_cache) {
    m_valueScale = 1.0;
  } else {
    EnsureRanges();
    const float r = m_maxCurrentRange;
    m_valueScale = r < 10 ? 10000.0 : r < 100 ? 1000.0 : r < 1000 ? 100.0 : 10.0;
  }
}

CDataStatistics::~CDataStatistics() = default;

IQdrFile* CDataStatistics::Reader() const
{
  return (m_cache && m_cache->Adapter()) ? m_cache->Adapter()->GetQdrFile() : nullptr;
}

uint16_t CDataStatistics::Format() const
{
  return (m_cache && m_cache->Adapter()) ? m_cache->Adapter()->GetFormatCode() : 0;
}

void CDataStatistics::SetSettings(const StatisticsSettings& settings)
{
  m_settings = settings;
  m_hasSettings = true;
}

StatisticsSettings CDataStatistics::Settings() const
{
  return m_hasSettings ? m_settings : CurrentStatisticsSettings();
}

void CDataStatistics::SetChannelRanges(float maxCurrentRange, float maxVoltageRange)
{
  m_maxCurrentRange = std::max(0.0f, maxCurrentRange);
  m_maxVoltageRange = std::max(0.0f, maxVoltageRange);
  m_rangesRead = true;
}

void CDataStatistics::EnsureRanges()
{
  if (m_rangesRead) return;
  m_rangesRead = true;
  CDataChlInfo info(m_cache);
  info.Initialize();
  m_maxCurrentRange = info.GetMaxCurrentRange();
  m_maxVoltageRange = info.GetMaxVoltageRange();
}

double CDataStatistics::VoltageScale() const
{
  return Settings().voltageUnit == 0 ? 1000.0 : 1.0;
}

bool CDataStatistics::ReadFixedAt(uint64_t pos, VYK90::DfFixed9022& fixed)
{
  const uint8_t* bytes = nullptr;
  if (!stats_detail::ReadRaw(m_cache, pos, bytes)) return false;
  std::memcpy(&fixed, bytes, sizeof fixed);
  return true;
}

int CDataStatistics::Create()
{
  const uint16_t f = Format();
  const StatisticsSettings s = Settings();
  if (f == 130) {
    if (!CreateSteps()) return 0;
    m_capOverlay = s.capOverlay;
    return CreateCycles(s.cycleType, s.cycleStart - 1, s.cycleLength);
  }
  IQdrFile* reader = Reader();
  m_hasAuxRecords = reader && reader->GetAuxRecordCount() != 0;
  if (!CreateSteps()) return 0;
  m_capOverlay = s.capOverlay;
  if (!CreateCycles(s.cycleType, s.cycleStart - 1, s.cycleLength)) return 0;
  if (reader && reader->GetAuxRecordCount() != 0) BuildAuxIndex();
  return 1;
}

int CDataStatistics::CreateCycles(int mode, unsigned firstStep, unsigned stepsPerCycle)
{
  if (m_steps.empty()) return 0;
  m_cycles.clear();
  if (mode != 1 && mode != 2 && mode != 3 && mode != 5) return 0;
  const size_t n = m_steps.size();
  const size_t start = firstStep < n ? firstStep : 0;
  const size_t per = stepsPerCycle == 0 ? 1 : stepsPerCycle;

  auto close = [&](size_t last) {
    CycleStatRecord& c = m_cycles.back();
    c.lastStep = static_cast<uint32_t>(last);
    uint8_t cls = 0;
    for (uint32_t k : c.steps) cls = std::max(cls, m_steps[k].eventClass);
    c.eventClass = cls;
  };
  auto open = [&](size_t i) {
    if (!m_cycles.empty()) close(i - 1);
    CycleStatRecord c;
    c.index = static_cast<uint32_t>(m_cycles.size());
    c.firstStep = static_cast<uint32_t>(i);
    m_cycles.push_back(std::move(c));
  };

  int state = 0;
  bool firstFlag = true;
  for (size_t i = 0; i < n; ++i) {
    const StepStatRecord& st = m_steps[i];
    bool opens = i == 0;
    switch (mode) {
      case 1:
        if (i > 0 && st.stepNo <= m_steps[i - 1].stepNo) opens = true;
        break;
      case 2:
        if (i == 0 || st.type != m_steps[i - 1].type) {
          if (IsChargeStep(st.type)) {
            if (state == 2) opens = true;
            state = 1;
          } else if (IsDischargeStep(st.type)) {
            if (state == 1 || firstFlag) {
              state = 2;
              firstFlag = false;
            }
          }
        }
        break;
      case 3:
        if (i == 0 || st.type != m_steps[i - 1].type) {
          if (IsDischargeStep(st.type)) {
            if (state == 2) opens = true;
            state = 1;
          }
          if (st.endCurrent != 0 && (state == 1 || firstFlag)) {
            state = 2;
            firstFlag = false;
          }
        }
        break;
      case 5:
        if (i == start || (i > start && (i - start) % per == 0)) opens = true;
        break;
    }
    if (opens) open(i);
    m_cycles.back().steps.push_back(static_cast<uint32_t>(i));
  }
  close(n - 1);

  for (CycleStatRecord& c : m_cycles) {
    for (uint32_t k : c.steps) {
      const StepStatRecord& st = m_steps[k];
      bool charge = false;
      bool discharge = false;
      if (st.type == 16 || st.type == 17) {
        charge = st.capacity > 0;
        discharge = !charge;
      } else if (IsChargeStep(st.type)) {
        charge = true;
      } else if (IsDischargeStep(st.type)) {
        discharge = true;
      }
      if (charge) {
        c.chargeCapacity += st.capacity;
        c.chargeEnergy += st.energy;
      } else if (discharge) {
        c.dischargeCapacity += st.capacity;
        c.dischargeEnergy += st.energy;
      }
    }
    c.sumsValid = 1;
  }
  return 1;
}

int CDataStatistics::CopyTo(CDataStatistics* other)
{
  if (!other || other == this) return 1;
  other->m_steps = m_steps;
  other->m_cycles = m_cycles;
  other->m_dcr.clear();
  other->m_auxDcr.clear();
  // Events travel with the steps that name them, so that the copy never refers to this index.
  other->m_events = m_events;
  other->m_eventByRecordNo = m_eventByRecordNo;
  other->m_eventRecords = m_eventRecords;
  if (other->m_boundaryRecords.empty()) {
    other->m_boundaryRecords = std::move(m_boundaryRecords);
    m_boundaryRecords.clear();
  } else {
    const uint32_t last = other->m_boundaryRecords.back().Fixed.DataSN;
    for (const VYK90::ChlPos& r : m_boundaryRecords)
      if (r.Fixed.DataSN > last) other->AddBoundaryRecord(r);
    ClearBoundaryRecords();
  }
  other->m_built = true;
  other->m_capOverlay = m_capOverlay;
  auto deepCopy = [](const std::vector<VYK90::ChlPos>& from, std::vector<VYK90::ChlPos>& to) {
    to.clear();
    to.reserve(from.size());
    for (const VYK90::ChlPos& r : from) {
      VYK90::ChlPos c;
      c.Fixed = r.Fixed;
      if (r.VarBuffer) {
        c.VarBuffer = std::shared_ptr<uint8_t[]>(new uint8_t[VYK90::ChlPos::kVarBufferSize]);
        std::memcpy(c.VarBuffer.get(), r.VarBuffer.get(), VYK90::ChlPos::kVarBufferSize);
      }
      to.push_back(std::move(c));
    }
  };
  deepCopy(m_openCircuit, other->m_openCircuit);
  deepCopy(m_stepEnds, other->m_stepEnds);
  return 1;
}

uint8_t* CDataStatistics::NewVarBuffer(VYK90::ChlPos& record)
{
  // Variable parts of boundary records come from shared chunks of zeroed memory, so that one
  // record costs no allocation of its own; each record keeps its chunk alive.
  if (!m_varChunk || m_varChunkUsed == qdr::kVarBlockSlots) {
    m_varChunk = qdr::NewVarBlock();
    m_varChunkUsed = 0;
  }
  uint8_t* slot = m_varChunk.get() + m_varChunkUsed * VYK90::ChlPos::kVarBufferSize;
  ++m_varChunkUsed;
  record.VarBuffer = std::shared_ptr<uint8_t[]>(m_varChunk, slot);
  return slot;
}

void CDataStatistics::AddBoundaryRecord(const VYK90::ChlPos& record)
{
  VYK90::ChlPos c;
  c.Fixed = record.Fixed;
  uint8_t* var = NewVarBuffer(c);
  if (record.VarBuffer) std::memcpy(var, record.VarBuffer.get(), VYK90::ChlPos::kVarBufferSize);
  m_boundaryRecords.push_back(std::move(c));
}

void CDataStatistics::AddBoundaryBytes(const uint8_t* bytes, uint32_t length)
{
  VYK90::ChlPos c;
  std::memcpy(&c.Fixed, bytes, sizeof c.Fixed);
  uint8_t* var = NewVarBuffer(c);
  const uint32_t n = length > 36 ? std::min<uint32_t>(length - 36, VYK90::kVarPartSize) : 0;
  std::memcpy(var, bytes + 36, n);  // the rest of the slot is zero already
  m_boundaryRecords.push_back(std::move(c));
}

void CDataStatistics::ClearBoundaryRecords()
{
  m_boundaryRecords.clear();
  m_varChunk.reset();
  m_varChunkUsed = 0;
}

namespace {

// The voltage of largest magnitude over the records startPos .. endPos, beginning with `best`;
// on a file adapter (a final class) the per-record calls are direct.
template <typename Adapter>
double LargestVoltage(Adapter& a, uint64_t startPos, uint64_t endPos, double best)
{
  if (!a.SeekMain(startPos)) return best;
  for (uint64_t pos = startPos; pos <= endPos; ++pos) {
    uint64_t at = 0;
    const uint8_t* bytes = nullptr;
    if (!a.IsMainValid() || !a.GetPosition(at, bytes) || !bytes) break;
    const double v = stats_detail::FixedVoltage(bytes);
    if (std::fabs(v) > std::fabs(best)) best = v;
    if (pos < endPos && !a.NextMain()) break;
  }
  return best;
}

}  // namespace

void CDataStatistics::UpdateStepMaxVoltage(unsigned step)
{
  if (step >= m_steps.size()) return;
  StepStatRecord& st = m_steps[step];
  CDataAdapter* a = m_cache ? m_cache->Adapter() : nullptr;
  if (!a) return;
  if (CDataAdapterFile* f = m_cache->FileAdapter())
    st.maxVoltage = LargestVoltage(*f, st.startPos, st.endPos, st.maxVoltage);
  else
    st.maxVoltage = LargestVoltage(*a, st.startPos, st.endPos, st.maxVoltage);
}

double CDataStatistics::GetEntryRtcTime(const VYK90::ChlPos& entry)
{
  IQdrFile* reader = Reader();
  const VYK90::VarInfoTable* layout = nullptr;
  if (!reader || !reader->GetVarInfo(layout) || !layout) return 0;
  const uint64_t varLength = reader->GetVarPartLength();
  if (!m_scratch) m_scratch = std::make_unique<stats_detail::RecordCopy>();
  m_scratch->AssignEntry(entry, static_cast<uint32_t>(std::min<uint64_t>(varLength, 768)), layout, 0);
  return static_cast<double>(m_scratch->Rec().GetRealTime());
}

void CDataStatistics::BuildAuxIndex()
{
  CDataAdapter* a = m_cache ? m_cache->Adapter() : nullptr;
  if (!a) return;
  a->SeekAux(0);
  if (!a->IsAuxValid()) {
    CLogFile::GetInstance().WriteLog(2, kLogCode, "辅助通道的第一条数据读取失败");
    return;
  }
  m_auxChannels.clear();
  m_posBlocks.assign(m_timeEntries.size() / 10000 + 1, std::array<uint32_t, 256>{});
  int current = -1;  // index into m_auxChannels
  uint32_t highest = 0;
  uint32_t groupCount = 0;
  uint32_t lastPos = 0;
  int prevType = -1;
  int prevStep = -1;
  auto finishGroup = [&](AuxChannelStat& ch) {
    if (groupCount == 0) return;
    ch.groupEnd.push_back(lastPos);
    ch.groupCount.push_back(groupCount);
  };
  do {
    uint64_t pos = 0;
    CDataRecord* r = a->GetCurrentRecord(pos);
    if (!r) continue;
    if (r->GetRecordType() == 0x6B) {
      ++m_eventCounter;
      continue;
    }
    const uint32_t chl = r->GetAuxChannelNo();
    if (chl == 0) continue;
    if (chl > highest) {
      if (current >= 0) {
        finishGroup(m_auxChannels[current]);
        m_auxChannels[current].lastPos = lastPos;
      }
      highest = chl;
      AuxChannelStat ch;
      ch.ordinal = static_cast<uint8_t>(m_auxChannels.size());
      ch.firstPos = static_cast<uint32_t>(pos);
      m_auxChannels.push_back(std::move(ch));
      current = static_cast<int>(m_auxChannels.size()) - 1;
      groupCount = 0;
      prevType = prevStep = -1;
    }
    const uint64_t block = r->GetDfSerial() / 10000;
    while (m_posBlocks.size() <= block) m_posBlocks.push_back(std::array<uint32_t, 256>{});
    for (uint64_t b = block; b < m_posBlocks.size(); ++b) m_posBlocks[b][chl - 1] = static_cast<uint32_t>(pos);
    AuxChannelStat& ch = m_auxChannels[current];
    if (r->GetStepType() != prevType || r->GetStepId() != prevStep) {
      finishGroup(ch);
      ch.groupStart.push_back(static_cast<uint32_t>(pos));
      groupCount = 0;
      prevType = r->GetStepType();
      prevStep = r->GetStepId();
    }
    ++groupCount;
    ++ch.totalCount;
    lastPos = static_cast<uint32_t>(pos);
  } while (a->NextAux());
  if (m_auxChannels.empty()) {
    CLogFile::GetInstance().WriteLog(2, kLogCode, "没有统计出一个辅助通道");
    return;
  }
  finishGroup(m_auxChannels[current]);
  m_auxChannels[current].lastPos = lastPos;
  size_t k = m_steps.size();
  for (const AuxChannelStat& ch : m_auxChannels) k = std::min(k, ch.groupStart.size());
  for (size_t s = 0; s < k; ++s) {
    StepStatRecord& st = m_steps[s];
    st.auxStartPos.clear();
    st.auxEndPos.clear();
    uint32_t least = 0xFFFFFFFFu;
    for (const AuxChannelStat& ch : m_auxChannels) {
      st.auxStartPos.push_back(ch.groupStart[s]);
      st.auxEndPos.push_back(s < ch.groupEnd.size() ? ch.groupEnd[s] : ch.lastPos);
      least = std::min(least, s < ch.groupCount.size() ? ch.groupCount[s] : 0u);
    }
    st.auxMinCount = least;
  }
}
