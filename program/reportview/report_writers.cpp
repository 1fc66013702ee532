#include "program/reportview/report_writers.h"

#include "program/reports/custom_report.h"
#include "program/reports/export_rules.h"
#include "program/reports/general_report.h"
#include "program/reports/layer_report.h"

namespace reportview {

namespace {

// A writer class with its window-thread snapshot.
template <typename Writer>
ReportWriter Made(std::unique_ptr<Writer> writer)
{
  Writer* raw = writer.get();
  return {std::move(writer), [raw](CGridDataAccess& access) { raw->Prepare(access); }};
}

}  // namespace

ReportWriter MakeReportWriter(int kind, bool detail, NS_ZEQ::CXmlProfile* profile)
{
  switch (kind) {
    case reports::kExportCustom: {
      auto writer = std::make_unique<reports::CReportCustom>();
      if (profile != nullptr) {
        writer->m_units.SetProfile(profile);
        writer->m_units.Load();
      }
      return Made(std::move(writer));
    }
    case reports::kExportGeneral: return Made(std::make_unique<reports::CReportGeneral>());
    case reports::kExportLayered: {
      auto writer = std::make_unique<reports::CReportLayer>();
      writer->m_bExportDetail = detail;
      return Made(std::move(writer));
    }
    default: return {};  // the visual and the formation report are not available yet
  }
}

}  // namespace reportview
