// The one place where the export dialogs make their report writers: a writer per report kind
// (reports::ExportKind), with the snapshot it takes of the test on the window thread before its
// export thread starts. Window thread only.
#pragma once

#include <functional>
#include <memory>

#include "program/reports/chart_picture.h"
#include "program/reports/report_base.h"
#include "program/reports/report_visual_walk.h"

class CGridDataAccess;
namespace NS_ZEQ {
class CXmlProfile;
}

namespace reportview {

struct ReportWriter {
  std::unique_ptr<reports::CReportBase> writer;  // null: the kind cannot be exported yet
  std::function<void(CGridDataAccess&)> prepare;  // the writer's snapshot (may be empty)
  // The curve pictures of the custom and the formation report: the writer holds a pointer, so
  // whoever runs the export keeps this alive until the writer is deleted.
  std::unique_ptr<reports::IChartPictureSource> pictures;
};

// What the windows around the test give the writers, made on the window thread when an export
// starts: the curve pictures drawn off-screen as the test's curve window draws them, and the
// visual report's snapshot of the record grid. Either may be empty: the kinds that need it then
// cannot be exported.
struct ReportWriterServices {
  std::function<std::unique_ptr<reports::IChartPictureSource>()> makePictures;
  std::function<std::unique_ptr<reports::VisualSnapshot>()> visualSnapshot;
};

// The writer of a kind. `detail` is the layered report's detail flag; `profile` gives the custom
// and the layered report the user's unit scheme (may be null: the writers' defaults).
ReportWriter MakeReportWriter(int kind, bool detail, NS_ZEQ::CXmlProfile* profile,
                              const ReportWriterServices& services = {});

}  // namespace reportview
