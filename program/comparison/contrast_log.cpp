/*
 * Writes error lines to the process log that share kAddFileLogCode and differ only in their text;
 * `operation` fills the leading %s, so it must be a null-terminated string.
 */
#include "program/comparison/contrast_log.h"

#include "logging/log_file.h"

namespace contrast_log {

void LogStatisticsNotMade(const char* operation)
{
  CLogFile::GetInstance().WriteLog(logging::kError, kAddFileLogCode,
                                   "%s: 创建pOneItem->pDataStatis->Create() 执行失败!", operation);
}

void LogChannelInfoNotMade(const char* operation)
{
  CLogFile::GetInstance().WriteLog(logging::kError, kAddFileLogCode,
                                   "%s: 创建CDataChlInfo(m_pDataCache, m_pDataStatis) 执行失败!",
                                   operation);
}

}  // namespace contrast_log
