#include "program/reportview/report_writers.h"

#include "program/reports/custom_report.h"
#include "program/reports/export_rules.h"
#include "program/reports/formation_report.h"
#include "program/reports/general_report.h"
#include "program/reports/layer_report.h"
#include "program/reports/report_visual.h"

namespace reportview {

namespace {

// The answer to the question whether a full workbook goes on in a further file, kept for the
// program run by writer class: asked once ("本消息不再提示！"), it holds for every later export of
// that class.
reports::ContinuationAnswer& RunContinuationAnswer(int kind)
{
  static reports::ContinuationAnswer answers[reports::kExportFormation + 1];
  return answers[kind];
}

// A writer class with its window-thread snapshot.
template <typename Writer>
ReportWriter Made(std::unique_ptr<Writer> writer)
{
  Writer* raw = writer.get();
  return {std::move(writer), [raw](CGridDataAccess& access) { raw->Prepare(access); }, nullptr};
}

// A writer that draws curve pictures, with its picture source.
template <typename Writer>
ReportWriter WithPictures(std::unique_ptr<Writer> writer, const ReportWriterServices& services)
{
  std::unique_ptr<reports::IChartPictureSource> pictures;
  if (services.makePictures)
    pictures = services.makePictures();
  writer->m_pPictures = pictures.get();
  ReportWriter made = Made(std::move(writer));
  made.pictures = std::move(pictures);
  return made;
}

// The user's unit scheme as the profile keeps it (without a profile the writer keeps its own).
void LoadUnits(CUnitScheme& units, NS_ZEQ::CXmlProfile* profile)
{
  if (profile == nullptr)
    return;
  units.SetProfile(profile);
  units.Load();
}

}  // namespace

ReportWriter MakeReportWriter(int kind, bool detail, NS_ZEQ::CXmlProfile* profile,
                              const ReportWriterServices& services)
{
  switch (kind) {
    case reports::kExportCustom: {
      auto writer = std::make_unique<reports::CReportCustom>();
      writer->m_pContinuation = &RunContinuationAnswer(kind);
      LoadUnits(writer->m_units, profile);
      return WithPictures(std::move(writer), services);
    }
    case reports::kExportGeneral: {
      auto writer = std::make_unique<reports::CReportGeneral>();
      writer->m_pContinuation = &RunContinuationAnswer(kind);
      return Made(std::move(writer));
    }
    case reports::kExportLayered: {
      auto writer = std::make_unique<reports::CReportLayer>();
      writer->m_bExportDetail = detail;
      writer->m_pContinuation = &RunContinuationAnswer(kind);
      LoadUnits(writer->m_units, profile);
      return Made(std::move(writer));
    }
    case reports::kExportFormation: {
      if (!services.makePictures)
        return {};  // its two charts cannot be drawn
      return WithPictures(std::make_unique<reports::CReportFormation>(), services);
    }
    case reports::kExportVisual: {
      if (!services.visualSnapshot)
        return {};
      auto writer = std::make_unique<reports::CReportVisual>();
      writer->m_pContinuation = &RunContinuationAnswer(kind);
      reports::CReportVisual* raw = writer.get();
      auto snapshot = services.visualSnapshot;
      return {std::move(writer),
              [raw, snapshot](CGridDataAccess&) { raw->Prepare(snapshot()); }, nullptr};
    }
    default: return {};
  }
}

}  // namespace reportview
