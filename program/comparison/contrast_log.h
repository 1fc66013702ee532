// The log lines of the comparison's file list (code page 936 texts), written to the process log at
// the error level. Any thread.
#pragma once

namespace contrast_log {

inline constexpr int kAddFileLogCode = 653;

// "<operation>: 创建pOneItem->pDataStatis->Create() 执行失败!"
void LogStatisticsNotMade(const char* operation);
// "<operation>: 创建CDataChlInfo(m_pDataCache, m_pDataStatis) 执行失败!"
void LogChannelInfoNotMade(const char* operation);

}  // namespace contrast_log
