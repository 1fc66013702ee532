// The storage layer's writers of IDovrel: device logs, message definitions, users' alarm codes
// and configuration rows. Each operation is the slot of the same name; the service object
// (dblib/service) calls it with its context, and a mode check of the slot's own comes first.
//
// Every statement runs on the service object's main connection, with every caller's value bound
// (texts, numbers) and table names only as checked names. The writers keep no state and any
// thread may call them; each statement takes the connection's lock, and a statement list that
// must stay together holds it for the whole list.
#pragma once

#include <cstdint>
#include <string>

#include "dblib/core/dovrel_context.h"

namespace DovrelStore {

using ChlId = VYK90::ChlTestIdS;
using CfgGroupMap = IDovrel::CfgGroupMap;

inline constexpr int kLogError = 2;
inline constexpr int kLogLineKey = 110;

// A double in the "%f" form (six digits after the point), whatever the process locale.
std::string FixedSix(double value);

// Whether a statement list may run: a list with a refused statement (a text that does not fit its
// column, say) is not run at all, as the tables keep what ran before a failure. The first refused
// statement goes to the executor, which fails it without contacting the server and logs why.
bool AllValid(DovrelContext& self, const std::vector<SqlStatement>& list);

bool SaveDevLog(DovrelContext& self, const std::vector<VYK90::LogRecordS>& entries);
bool SaveUsrCnfg(DovrelContext& self, const char* user, const CfgGroupMap& items);
bool SaveUserAlarmInfo(DovrelContext& self, uint32_t userId, uint32_t periodHours,
                       const uint32_t* codes, uint32_t lengthBytes);
bool SaveMsgInfo(DovrelContext& self, const VYK90::MsgInfo& message);
bool SaveCfgInfo(DovrelContext& self, const CCnfgItemSet& items, const char* user);

// Stores entry `index` of the list into the device-log table of its time's period.
bool InsertDevLog(DovrelContext& self, size_t index, const std::vector<VYK90::LogRecordS>& entries);
// How many rows of the entry's table hold every value that InsertDevLog stores for it (texts
// byte for byte); false when the count could not be read.
bool CountDevLogRows(DovrelContext& self, const VYK90::LogRecordS& entry, uint64_t& count);
// The values InsertDevLog stores for an entry as one key: equal keys make equal rows.
std::string DevLogRowKey(const VYK90::LogRecordS& entry);

}  // namespace DovrelStore
