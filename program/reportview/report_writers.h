// The one place where the export dialogs make their report writers: a writer per report kind
// (reports::ExportKind), with the snapshot it takes of the test on the window thread before its
// export thread starts. Window thread only.
#pragma once

#include <functional>
#include <memory>

#include "program/reports/report_base.h"

class CGridDataAccess;
namespace NS_ZEQ {
class CXmlProfile;
}

namespace reportview {

struct ReportWriter {
  std::unique_ptr<reports::CReportBase> writer;  // null: the kind cannot be exported yet
  std::function<void(CGridDataAccess&)> prepare;  // the writer's snapshot (may be empty)
};

// The writer of a kind. `detail` is the layered report's detail flag; `profile` gives the custom
// report its unit scheme (may be null: the scheme's defaults).
ReportWriter MakeReportWriter(int kind, bool detail, NS_ZEQ::CXmlProfile* profile);

}  // namespace reportview
