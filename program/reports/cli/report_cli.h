// reportcli: runs a report writer over a test-data file, as the export dialog would.
//
//   reportcli --kind general --fmt txt|xlsx|pdf FILE DIR
//   reportcli --kind custom --settings PROFILE FILE DIR
//   reportcli --kind layer --fmt xlsx|pdf [--detail] FILE DIR   ("layered" as well)
//   reportcli --kind formation --fmt xlsx|pdf [--lang en] FILE DIR
//   reportcli --kind contrast [--fmt xlsx|pdf] [--cycles F-L] FILE... DIR   (report_contrast_cli.h)
//
// The custom report (a workbook) takes its settings and unit scheme from the parameter profile
// PROFILE, over a grid that shows every column.
// The report is written into DIR under FILE's name with the form's extension. Questions (an
// existing file, the workbook continuation) are printed to err and answered No, so no file is
// replaced. Texts are Chinese; the formation report's in English with --lang en. The curve
// pictures of the custom and formation reports come from the caller's picture maker or, without
// one, are drawn when a QGuiApplication exists (main makes an off-screen one); the custom report
// goes without them, the formation report fails.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "program/reports/chart_picture.h"

class CDataCache;
class CDataStatistics;

// Makes the chart pictures of an opened test (on the calling thread); null when it cannot.
using ChartPictureMaker = std::function<std::unique_ptr<reports::IChartPictureSource>(
    CDataCache& cache, CDataStatistics& statistics)>;

// Runs one command (args without the program name); 0 when the report was written, 1 when the
// file does not open, the report failed or its path could not be printed, 2 for wrong arguments (the usage goes to err), 3 when
// the report was written without a part it could not draw (a curve picture; the writer's box and
// a warning go to err), 128 + the signal's number when SIGINT or SIGTERM stopped it (nothing
// written; report_cli_stop.h).
int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const ChartPictureMaker& pictures = {});

// Prints the written report's path as the command's output line; false, with the cause on err,
// when the line could not be written whole (a full disk, a closed output): the command then fails
// (1), and the report it wrote stays.
bool PrintWrittenReport(const std::string& path, std::ostream& out, std::ostream& err);
