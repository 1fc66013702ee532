// Shared names of the test system: configuration section names, service
// process names, file and folder names, the empty XML document, shared-memory
// block names, cache prefixes and path macros.
//
// Every constant is a read-only narrow (ASCII) string at namespace scope. Being
// `inline constexpr`, all translation units that include this header see one
// value that exists before any start-up code runs and never changes. Read them
// as text plus length: sizeof(g_X) - 1 or std::string_view(g_X).
//
// Several names are declared although nothing in this system reads them; they
// are part of the shared vocabulary with the sibling programs. Command
// templates are plain data: nothing here runs them.
#pragma once

// ---------------------------------------------------------------------------
// Section names of the shared configuration file "VYKCnfg.xml" (the group
// string of every configuration item). Compared byte for byte, case-sensitive.
// "Brennow" and "Jex" are declared but carry no items.
// ---------------------------------------------------------------------------
inline constexpr char g_SectionVykClient[] = "VYKClient";
inline constexpr char g_SectionUnitSet[] = "UnitSet";
inline constexpr char g_SectionUISet[] = "UISet";
inline constexpr char g_SectionDefPrmPrtSet[] = "DefPrmPrtSet";
inline constexpr char g_SectionBrennow[] = "Brennow";
inline constexpr char g_SectionDastrel[] = "Dastrel";
inline constexpr char g_SectionBarcode[] = "Barcode";
inline constexpr char g_SectionCali[] = "Cali";
inline constexpr char g_SectionClientLog[] = "ClientLog";
inline constexpr char g_SectionClientBuf[] = "ClientBuf";
inline constexpr char g_SectionJex[] = "Jex";
inline constexpr char g_SectionServer[] = "Server";
inline constexpr char g_SectionServerLog[] = "ServerLog";
inline constexpr char g_SectionServerChlCali[] = "ServerChlCali";
inline constexpr char g_SectionServerNet[] = "ServerNet";
inline constexpr char g_SectionServerBuf[] = "ServerBuf";
inline constexpr char g_SectionBakFolder[] = "BakFolder";
inline constexpr char g_SectionPressMachine[] = "PressMachine";
inline constexpr char g_SectionChannelColor[] = "ChannelColor";
inline constexpr char g_SectionSmallIconShowCnfg[] = "SmallIconShowCnfg";
inline constexpr char g_SectionOtherCnfg[] = "OtherCnfg";

// ---------------------------------------------------------------------------
// Process names of the test system's services. Three values are declared
// twice under two names each.
// ---------------------------------------------------------------------------
inline constexpr char g_ProcNameMySql[] = "Tarvox_VYK9_MySQL";
inline constexpr char g_ProcNameServer[] = "Tarvox_VYK9_Server";
inline constexpr char g_ProcNameDastrelServer[] = "Tarvox_VYK9_DastrelServer";
inline constexpr char g_ProcNameBackup[] = "Tarvox_VYK9_Backup";
inline constexpr char g_ProcNameMonitorServer[] = "Tarvox_VYK9_MonitorServer";
inline constexpr char g_ProcNameExport[] = "Tarvox_VYK9_Export";
inline constexpr char g_ProcNameExport2[] = "Tarvox_VYK9_Export";
inline constexpr char g_ProcNameDrawReportServer[] = "Tarvox_VYK9_DrawReportServer";
inline constexpr char g_ProcNameStandardReport[] = "Tarvox_VYK9_Standard_Report";
inline constexpr char g_ProcNameAutoReportServer[] = "Tarvox_VYK9_AutoReportServer";
inline constexpr char g_ProcNameAlarmServer[] = "Tarvox_VYK9_AlarmServer";
inline constexpr char g_ProcNameMonitorServer2[] = "Tarvox_VYK9_MonitorServer";
inline constexpr char g_ProcNameStandardReport2[] = "Tarvox_VYK9_Standard_Report";

// The file name, without extension, of the test system's server program. Its
// presence beside our executable (plus ".exe") makes this a service machine.
inline constexpr const char* ServerProgramName = g_ProcNameServer;

// ---------------------------------------------------------------------------
// Files in the program folder. Each name is appended directly to the program
// folder (which already ends in a separator).
// ---------------------------------------------------------------------------
inline constexpr char g_CnfgFileName[] = "VYKCnfg.xml";
inline constexpr char g_DispatchCnfgFileName[] = "DispatchCnfg.xml";
inline constexpr char g_LangFileName[] = "VYKLang.xml";
inline constexpr char g_BrennowLangFileName[] = "BrennowLang.xml";

// The starting content of every XML file we create from nothing: the
// declaration naming GB2312, one line feed, and the empty root element.
// Exactly 53 bytes.
inline constexpr char g_EmptyXmlDoc[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<root></root>";

// Attribute names carrying the program version on "Tasks" and "Task".
inline constexpr char g_VerSWJKey[] = "VerSWJ";
inline constexpr char g_VerSWJStrKey[] = "VerSWJStr";

// Shared-memory block of the test-building program (unused here).
inline constexpr char g_BrennowMapName[] = "Brennow_Map";

// RAM-disk command templates of the ImDisk tool (data only; never run here).
// Mount: a long size in megabytes, a drive letter; 44 characters.
inline constexpr char g_RamDiskMountCmd[] = "imdisk -a -s %ldm -m %c: -p \"/fs:ntfs /y /q\"";
// Unmount: a drive letter.
inline constexpr char g_RamDiskUnmountCmd[] = "imdisk -D -m %c:";

// Shared-memory blocks exchanged with the sibling programs.
// Channel information handed to the test-building program.
inline constexpr char g_BrennowMapFromDAName[] = "Brennow_Map_FromDA";
// Detail-data cache written for the download program (created by it).
inline constexpr char g_DastrelDataMapName[] = "DastrelDataMap";

// Cache-name prefixes (unused here).
inline constexpr char g_DfCachePrefix[] = "df_cache_";
inline constexpr char g_TestCachePrefix[] = "test_cache_";
inline constexpr char g_CompCachePrefix[] = "comp_cache_";

inline constexpr char g_ServerExitBatFileName[] = "VykServerExit.bat";
// Channel list of the database refresh command, produced outside this system.
inline constexpr char g_ChlNameBufFileName[] = "ChlNameBuf.Tmp";
inline constexpr char g_CycleIdTmpFileName[] = "CycleIDFile.Tmp";
inline constexpr char g_StepIdTmpFileName[] = "StepIDFile.Tmp";
inline constexpr char g_CompLogoFileName[] = "CompLogo.jpg";
inline constexpr char g_ExportReportSetFileName[] = "ExportReportSet.xml";

// ---------------------------------------------------------------------------
// Path macros: the file-name builders replace every occurrence of each with
// the corresponding value of a test.
// ---------------------------------------------------------------------------
inline constexpr char g_MacroUser[] = "%User%";                // creator of the test
inline constexpr char g_MacroStepName[] = "%StepName%";        // name of the step file
inline constexpr char g_MacroBatch[] = "%Batch%";              // batch of the test
inline constexpr char g_MacroBarcode[] = "%Barcode%";          // cell barcode
inline constexpr char g_MacroTaryBarcode[] = "%TaryBarcode%";  // tray barcode
inline constexpr char g_MacroChl[] = "%Chl%";                  // physical channel number
inline constexpr char g_MacroTestName[] = "%TestName%";        // test name
inline constexpr char g_MacroModel[] = "%Model%";              // battery model
inline constexpr char g_MacroDate[] = "%Date%";                // local start date
inline constexpr char g_MacroTime[] = "%Time%";                // local start time of day
inline constexpr char g_MacroMidNuid[] = "%MidNuid%";          // middle machine's NUID
inline constexpr char g_MacroUnitNuid[] = "%UnitNuid%";        // unit's NUID
inline constexpr char g_MacroTestId[] = "%TestId%";            // test id
inline constexpr char g_MacroDevId[] = "%DevId%";              // middle machine's device id
inline constexpr char g_MacroUnitId[] = "%UnitId%";            // unit id
