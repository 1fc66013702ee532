/*
 * Creates and deletes the service object for a host and passes the slots defined here straight on
 * to DovrelContext. A host obtains the object from Dovrel_Init, opens it with Init, uses the
 * slots, closes it with UnInit and gives it back through Dovrel_Exit. The constructor hands over
 * the store's parts, so they are in place before Init can run. The forwarding methods add no
 * check, lock or conversion: results and output arguments are those of the context's method.
 */
#include "dblib/service/dovrel.h"

#include <new>

#include "dblib/store/context_parts.h"

// ---- exports ------------------------------------------------------------------------------

namespace DOVREL {

int Dovrel_Init(IDovrel** out)
{
  // A null `out` leaves nowhere to put the object. The nothrow form of new turns a lack of memory
  // for the object into a null pointer and -1. A 0 says nothing about the database, which is
  // opened later by CDovrel::Init.
  if (!out)
    return -1;
  *out = new (std::nothrow) CDovrel;
  return *out ? 0 : -1;
}

// Deletes through the interface pointer and then clears the host's variable, so a second call with
// the same variable finds null and also returns 0. Other copies of the pointer are not cleared and
// must not be used afterwards.
int Dovrel_Exit(IDovrel** object)
{
  if (object && *object) {
    delete *object;
    *object = nullptr;
  }
  return 0;
}

// Takes no object and releases none; its 0 does not show that the objects handed out were deleted.
int Dovrel_Exit()
{
  return 0;
}

}  // namespace DOVREL

// ---- construction, start-up and the slots of dblib/core -----------------------------------

CDovrel::CDovrel()
{
  m_context.SetParts(DovrelStore::StoreParts());
}

// UnInit is not called here. A host that skips it leaves the closing to the destructor of
// m_context.
CDovrel::~CDovrel() = default;

// Passes on the int32_t code of the context's Open unchanged. Do not test it like the bool that
// UnInit returns; its values are set by Open.
int32_t CDovrel::Init(const char* version, const char* host, const char* user, const char* password,
                      const char* database, uint32_t port, uint32_t mode)
{
  return m_context.Open(version, host, user, password, database, port, mode);
}

bool CDovrel::UnInit()
{
  return m_context.Close();
}

CMainConnect* CDovrel::GetDBConnect()
{
  return m_context.GetDBConnect();
}

bool CDovrel::IsDBConnected()
{
  return m_context.IsDBConnected();
}

bool CDovrel::SetSrvcInfo(const VYK90::SrvcInfo& info)
{
  return m_context.SetSrvcInfo(info);
}

bool CDovrel::SaveDF(const VYK90::ChlDFList& batch, uint64_t saveTimeUs, bool force)
{
  return m_context.SaveDF(batch, saveTimeUs, force);
}

bool CDovrel::SaveUpgradeDev(const VYK90::MidInfoS& mid, const VYK90::UnitInfoS& unit, bool isMid)
{
  return m_context.SaveUpgradeDev(mid, unit, isMid);
}

bool CDovrel::GetData_UpgradeDev(uint8_t* buf, uint32_t length, uint8_t kind, uint32_t midNuid,
                                 uint32_t unitNuid, uint32_t unused6, uint32_t& outLength)
{
  return m_context.GetData_UpgradeDev(buf, length, kind, midNuid, unitNuid, unused6, outLength);
}

// `sources` and `destinations` have the same type, so swapping them in this call would still
// compile and would turn the moves round.
bool CDovrel::GetData_ChlMove(const VYK90::ChlIdentity& chl,
                              std::vector<VYK90::ChlIdentity>& sources,
                              std::vector<VYK90::ChlIdentity>& destinations,
                              std::vector<uint32_t>& dataSns, uint8_t& moved, uint32_t& count)
{
  return m_context.GetData_ChlMove(chl, sources, destinations, dataSns, moved, count);
}

bool CDovrel::ChlHasMoveTo(const VYK90::ChlIdentity& chl, VYK90::ChlIdentity& from)
{
  return m_context.ChlHasMoveTo(chl, from);
}

bool CDovrel::GetChlDFBlockCache(const ChlId& chl, VYK90::ChlPos& out)
{
  return m_context.GetChlDFBlockCache(chl, out);
}

bool CDovrel::GetData_ChlLastState()
{
  return m_context.GetData_ChlLastState();
}

uint32_t CDovrel::RemoveClientData(uint32_t midNuid)
{
  return m_context.RemoveClientData(midNuid);
}

void CDovrel::OnTimer()
{
  m_context.OnTimer();
}

bool CDovrel::GetDFBufStatus(uint64_t& saveRate, uint32_t& poolSize, uint32_t& freeCount)
{
  return m_context.GetDFBufStatus(saveRate, poolSize, freeCount);
}

// The spelling of the name is shared with the interface and the context; changing it here alone
// breaks the build.
bool CDovrel::DelMidAndUnitToHistroyTable(const std::vector<VYK90::MidInfoS>& mids,
                                          const std::vector<VYK90::UnitInfoS>& units)
{
  return m_context.DelMidAndUnitToHistroyTable(mids, units);
}

bool CDovrel::CreateChlDataTable(const VYK90::MidInfoS& mid)
{
  return m_context.CreateChlDataTable(mid);
}

bool CDovrel::SaveChlLastDF(const std::vector<VYK90::ChlInfoS>& channels)
{
  return m_context.SaveChlLastDF(channels);
}

bool CDovrel::GetChlDFCacheInfo(const ChlId& chl, VYK90::ChlPos& out)
{
  return m_context.GetChlDFCacheInfo(chl, out);
}

bool CDovrel::GetData_ChlLastDF()
{
  return m_context.GetData_ChlLastDF();
}

bool CDovrel::OptimizeTable(const char* table)
{
  return m_context.OptimizeTable(table);
}

bool CDovrel::AddOptimizeTableName(const std::vector<std::string>& tables)
{
  return m_context.AddOptimizeTableName(tables);
}

bool CDovrel::CallOptimizeTable()
{
  return m_context.CallOptimizeTable();
}

bool CDovrel::GetChlDFCache(const ChlId& chl)
{
  return m_context.GetChlDFCache(chl);
}

bool CDovrel::GetCustomDevName(uint32_t devId, char* buf, uint32_t size, uint32_t& outLength)
{
  return m_context.GetCustomDevName(devId, buf, size, outLength);
}

bool CDovrel::DelCustomDevName(uint32_t devId)
{
  return m_context.DelCustomDevName(devId);
}

bool CDovrel::FlushDBMemFragmentAndMemBuf()
{
  return m_context.FlushDBMemFragmentAndMemBuf();
}

bool CDovrel::AddUserGroup(VYK90::UserInfo& user)
{
  return m_context.AddUserGroup(user);
}

bool CDovrel::DelUserGroup(uint32_t groupId)
{
  return m_context.DelUserGroup(groupId);
}

bool CDovrel::AddUserInfo(VYK90::UserInfo& user)
{
  return m_context.AddUserInfo(user);
}

bool CDovrel::DelUserInfo(uint32_t userId)
{
  return m_context.DelUserInfo(userId);
}

bool CDovrel::GetUserInfo(VYK90::UserInfo& user)
{
  return m_context.GetUserInfo(user);
}

bool CDovrel::GetUserInfoFromUserGroup(uint32_t groupId, uint8_t* buf, uint32_t size,
                                       uint32_t& outLength)
{
  return m_context.GetUserInfoFromUserGroup(groupId, buf, size, outLength);
}

bool CDovrel::GetUserGroupInfo(uint8_t* buf, uint32_t size, uint32_t& outLength)
{
  return m_context.GetUserGroupInfo(buf, size, outLength);
}

bool CDovrel::InitDBTableCache(bool rebuild)
{
  return m_context.InitDBTableCache(rebuild);
}

bool CDovrel::GetAllUnitTestID()
{
  return m_context.GetAllUnitTestID();
}

bool CDovrel::GetUnitMaxTestID(uint32_t unitNuid, uint32_t& testId)
{
  return m_context.GetUnitMaxTestID(unitNuid, testId);
}

// Names the channel by unit number and channel number. The overload further down takes a ChlId, a
// calibration time and range times as well; five arguments against six decide which one a call
// reaches.
bool CDovrel::SaveChlCaliData(uint32_t unitNuid, uint8_t phyChlId, uint8_t mode,
                              const uint8_t* data, uint32_t length)
{
  return m_context.SaveChlCaliData(unitNuid, phyChlId, mode, data, length);
}

bool CDovrel::SaveDBVer(uint32_t version, const std::string& versionText, uint32_t& serviceNuid)
{
  return m_context.SaveDBVer(version, versionText, serviceNuid);
}

bool CDovrel::UpdateSrvcDBVer(uint32_t version, const std::string& serviceName,
                              uint32_t serviceNuid)
{
  return m_context.UpdateSrvcDBVer(version, serviceName, serviceNuid);
}

// `out` is the address of the caller's pointer, through which the list arrives. ReleaseList178
// takes the same type back.
bool CDovrel::GetSrvc_NuidName(std::vector<std::string>** out)
{
  return m_context.GetSrvc_NuidName(out);
}

bool CDovrel::GetUserAlarmInfo(uint32_t userId, uint32_t& periodHours, uint8_t* buf, uint32_t size,
                               uint32_t& outLength)
{
  return m_context.GetUserAlarmInfo(userId, periodHours, buf, size, outLength);
}

// From here to ReleaseList182 the element type differs from method to method, so the compiler
// rejects a list given to the wrong one.
void CDovrel::ReleaseList177(std::vector<VYK90::ChlPos>** list)
{
  m_context.ReleaseList177(list);
}

void CDovrel::ReleaseList178(std::vector<std::string>** list)
{
  m_context.ReleaseList178(list);
}

void CDovrel::ReleaseList179(std::vector<VYK90::ChlIdentity>** list)
{
  m_context.ReleaseList179(list);
}

void CDovrel::ReleaseList180(std::vector<VYK90::TestInfo>** list)
{
  m_context.ReleaseList180(list);
}

void CDovrel::ReleaseList181(std::vector<VYK90::UnitInfoS>** list)
{
  m_context.ReleaseList181(list);
}

void CDovrel::ReleaseList182(std::vector<QueryResult>** list)
{
  m_context.ReleaseList182(list);
}

// `state` comes before `last`, and both are ChlPos, so the compiler does not notice if the two are
// exchanged.
bool CDovrel::SaveChlStateAndChlLastData(const ChlId& chl, const VYK90::ChlPos& state,
                                         const VYK90::ChlPos& last)
{
  return m_context.SaveChlStateAndChlLastData(chl, state, last);
}

bool CDovrel::SaveChlCaliData(const ChlId& chl, uint32_t mode, uint64_t caliTimeUs,
                              const uint64_t* rangeTimes16, const uint8_t* data, uint32_t length)
{
  return m_context.SaveChlCaliData(chl, mode, caliTimeUs, rangeTimes16, data, length);
}

// Accepts the same list type as ReleaseList177 but calls a context method of its own, so the two
// cannot be merged without looking at both.
void CDovrel::ReleaseCompositeList(std::vector<VYK90::ChlPos>** list)
{
  m_context.ReleaseCompositeList(list);
}
