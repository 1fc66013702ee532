// The record grid's hand-overs to its sibling programs, as the grid's command handlers call them:
// command 45030 (OnMenuData_ChlInfo) hands the channel to the test-building program, command
// 45040 (OnMenuData_ExportReport) hands a report task to the report-setting program. The work is
// done by the headless commands of program/grid (handover_commands.h); this layer adds the
// program start (an argument vector, never a shell), the stable window id and the message box
// that tells the user about a missing sibling or a test without steps to hand over.
//
// The handlers take everything they need as arguments. The blocks they write stay mapped in
// process-wide holders for the station's run; user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program/grid/handover_commands.h"

class QWidget;
class CDataChlInfo;

struct GridHandoverSettings {
  std::string programDir;  // code page 936, ending in a separator: where the siblings lie
  // Language handed to the sibling: the configuration's language number for the test-building
  // program, the language manager's current language for the report-setting program.
  int language = 0;
  std::string reportPattern;  // "Dastrel\ReportExportDirPath" of the configuration
  std::string dbPassword;     // the database password setting; never logged
  // Running programs with their exact executable names, for the look for a running
  // report-setting program (the shell's process manager provides them).
  handover::ProgramLister runningPrograms;
  // Tells the user about a missing sibling or a test without steps; empty: an error message box
  // over the view.
  std::function<void(const std::wstring&)> tellUser;
  std::string channelBlock = handover::kChannelBlockName;
  std::string reportBlock = handover::ReportBlockName();
};

// The program folder, the configuration's language and report pattern filled in; the caller adds
// the password and the process list.
GridHandoverSettings ChannelHandoverSettings();
GridHandoverSettings ReportHandoverSettings();

// A stable id of the view's window for the sibling's command line: given on first request and
// kept by the widget for its life (no native window is made for it).
uint64_t StableWindowId(QWidget* view);

// What the channel hand-over tells the user when the test holds no step to hand over (0 Chinese,
// 1 English).
std::wstring NoStepsToHandOverText(int language);

// Command 45030. `view` is the grid view (window id, message box parent); a test without steps
// starts nothing and is told to the user.
handover::HandoverResult OnMenuData_ChlInfo(QWidget* view, const CDataChlInfo& info,
                                            const GridHandoverSettings& settings);
handover::HandoverResult OnMenuData_ChlInfo(QWidget* view, const handover::ChannelSource& source,
                                            const GridHandoverSettings& settings);

// Command 45040. `dataPath` is the document's test-data file (code page 936).
handover::HandoverResult OnMenuData_ExportReport(QWidget* view, const CDataChlInfo& info,
                                                 const std::string& dataPath,
                                                 const GridHandoverSettings& settings);
handover::HandoverResult OnMenuData_ExportReport(QWidget* view,
                                                 const handover::ChannelSource& source,
                                                 const std::string& dataPath,
                                                 const GridHandoverSettings& settings);

// Writes the channel block into the process-wide holder; true when it was written.
bool OnBrennowMapReadOrWrite(const std::vector<uint8_t>& data,
                             const std::string& name = handover::kChannelBlockName);

// Writes the report block into the process-wide holder; `running` tells whether the
// report-setting program runs (set before the block is written). True when it was written.
bool OnMapReadWrite(const std::string& name, const std::vector<uint8_t>& data, bool& running,
                    const std::string& dataPath, const std::string& taskPath,
                    const handover::ProgramLister& runningPrograms);

// Starts a program detached from the station, with an argument vector; kMissing when the path is
// no executable file.
handover::StartResult StartProgramDetached(const std::string& program,
                                           const std::vector<std::string>& arguments,
                                           const std::string& workingDir);
