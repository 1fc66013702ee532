// CKetrinDoc: one opened test-data file with its data layer and its view layout.
//
// Opening builds, in order, the data cache, the step and cycle index, the channel information,
// a second cache for the curve pane (its own reader and cursor over the same shared record
// region) sharing the grid's index, and the view layout (the block at
// the end of the file, else the layout the layout table keeps). OnOpenDocument does that on the
// calling thread; BeginOpen runs it on a worker so that the window stays responsive while a large
// file is indexed, and reports the result through a callback on the worker (the caller posts it
// on to the user-interface thread); meanwhile OpenProgress tells how far the index build is. A stop request is honoured between the stages; the
// destructor asks the worker to stop and joins it before anything is freed.
//
// Closing writes the view layout back into the file and into the layout table, unless the
// opening failed or the comparison window is open. Until a closed window's document has written
// its block, an opening of the same file takes the table's layout rather than the file's older
// block; a reload of the open file in the same document keeps the layout it has. The table takes it when the document's window
// closes (HandLayoutToTable), before anything that follows the close: a window closed for a
// download is followed at once by the download taking the same name and opening, and that
// opening looks the table up when the download has no block of its own. The block is written
// when the document is freed (the destructor), and only into the file that was opened: a window
// closed for a download is freed later (after the modal windows over it and the loop the close
// came from), when the download may already stand under the same name and be open in a window of
// its own; that file is left as the downloader wrote it. The destructor gives the table the
// layout only when the close did not, or when the layout changed since.
//
// Ownership: the document owns every data-layer object; the views borrow them for the lifetime of
// their child frame, which the document outlives. After the worker reported, the data layer
// belongs to the user-interface thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "records/qdr_head.h"
#include "program/data/data_notify.h"
#include "program/data/data_statistics.h"
#include "program/data/open_result.h"
#include "program/data/shared_files.h"
#include "program/data/step_index.h"
#include "program/settings/view_layout.h"

class CDataCache;
class CDataChlInfo;
class CKetrinParameter;

class CKetrinDoc {
public:
  // What opening came to. For FileNotOpened, OpenFailure() says why (the data layer's typed
  // result).
  enum class OpenResult {
    Opened,
    FileNotOpened,    // the cache could not open the file: OpenFailure()
    IndexFailed,      // the step and cycle index could not be built
    CurveFileFailed,  // the curve pane's cache could not open the file
    Stopped,          // a stop was requested while opening
  };

  // param: the viewer parameters (not owned; may be null in tests, then no layout table is used).
  explicit CKetrinDoc(CKetrinParameter* param);
  ~CKetrinDoc();
  CKetrinDoc(const CKetrinDoc&) = delete;
  CKetrinDoc& operator=(const CKetrinDoc&) = delete;

  // Opens synchronously (also used to reload an open document in place), building the index with
  // the settings last given (SetStatisticsSettings; the defaults otherwise).
  OpenResult OnOpenDocument(const std::wstring& path);
  void SetStatisticsSettings(const StatisticsSettings& settings) { m_statSettings = settings; }
  // What the readers of this document's file report, installed on both its caches at each
  // opening. By default the document's own reporter: each opening path becomes the application's
  // current file, and message boxes go to the main frame, which shows them on the user-interface
  // thread (the log hears them when there is none). A test gives its own (not owned; it must
  // outlive the document). Set before an opening starts.
  void SetReporter(FileReporter* reporter) { m_reporter = reporter; }
  // Why the last opening that gave FileNotOpened failed.
  const ::OpenResult& OpenFailure() const { return m_openFailure; }
  // After an opening that gave Opened: whether the file is damaged and how many records it keeps.
  OpenDamage Damage() const;
  // Opens on a worker thread; done runs on that thread when it ends. One opening at a time. The
  // path name is set before the worker starts and stays while it runs.
  void BeginOpen(const std::wstring& path, std::function<void(OpenResult)> done);
  // Asks a running opening to stop and waits for the worker.
  void StopOpening();
  // Joins a worker that has reported (the caller's callback came).
  void FinishOpening();
  // The message boxes the readers asked for during the opening that BeginOpen started, which
  // the document's own reporter keeps until the opening's end is shown (the opener shows them
  // with it, so that a refused file gets one box); later ones go to the main frame at once.
  // User-interface thread, after the opening ended.
  std::vector<std::wstring> TakeOpeningMessages();
  // How far the opening's index build has read the file; any thread, while the document lives.
  const BuildProgress& OpenProgress() const { return m_openProgress; }

  // The document's window is closing: the layout table takes the view layout now (see above).
  // Nothing when the opening had not succeeded, the comparison window exists, or the table has
  // this layout from an earlier call already.
  void HandLayoutToTable();

  // This document's window goes on with `successor`, a fresh opening of the same file (a file
  // that grew): the successor takes the view layout as it is now, and this document writes
  // nothing back when it is freed (the successor does when its window closes).
  void HandOverTo(CKetrinDoc& successor);
  // The document goes without writing anything back: a reload whose window closed meanwhile.
  void Abandon() { m_opened = false; }

  bool ReadLayoutBlock();
  // False, writing nothing, also when the path no longer names the file that was opened, or
  // that file changed since (its size or its time of change differ from the opening's).
  bool WriteLayoutBlock();

  const std::wstring& GetPathName() const { return m_path; }
  // Whether `now` (a file's stamp) names the file this document opened: the same device and
  // inode, whatever its size or time of change. False when the opening could not examine it.
  bool OpenedFileIs(const FileStamp& now) const;
  // Whether the path names a file other than the one this document opened (another file was
  // put in its place since); false when either cannot be examined.
  bool FileReplaced() const;
  // The record region's length in the head of the file as it was opened: the reader's, which
  // holds the length of a region that the file's head leaves open to its end.
  uint64_t OpenedRecordLength() const { return m_recordLength; }
  // The file's key in the layout table (LayoutKeyOf), taken when it opened.
  int32_t LayoutKey() const { return m_layoutKey; }
  bool IsOpened() const { return m_opened; }
  // The last opening found no usable layout block in the file (the layout came from the layout
  // table or was reset): the grid fills the layers without columns with its default columns.
  bool LayoutNeedsDefaultColumns() const { return m_layoutNeedsDefaults; }

  // The data layer (null until opening made it).
  std::unique_ptr<CDataCache> m_pDataCache;
  std::unique_ptr<CDataStatistics> m_pDataStatis;
  std::unique_ptr<CDataChlInfo> m_pDataChlInfo;
  std::unique_ptr<CDataCache> m_pCurveDataCache;
  std::unique_ptr<CDataStatistics> m_pCurveDataStatis;
  ViewLayout m_viewLayout;

private:
  StatisticsSettings m_statSettings;
  BuildProgress m_openProgress;  // written by the worker's build, shown by the window's thread
  ::OpenResult m_openFailure;
  bool Stopping() const { return m_stop.load(std::memory_order_relaxed); }
  void TakeLayoutFromTable();

  CKetrinParameter* m_param;
  std::unique_ptr<FileReporter> m_ownReporter;
  FileReporter* m_reporter;  // m_ownReporter unless a test gave its own
  std::wstring m_path;
  // The file the path named when the last opening began (its device and inode tell it; its size
  // and time change as a running test grows it); none when it could not be examined.
  std::optional<FileStamp> m_openedFile;
  bool m_opened = false;
  bool m_layoutNeedsDefaults = false;
  uint64_t m_recordLength = 0;
  int32_t m_layoutKey = 0;
  std::optional<ViewLayout> m_handedLayout;  // what HandLayoutToTable gave the table
  // The file whose block this document still owes since HandLayoutToTable (see PendingBlocks).
  std::optional<FileStamp> m_pendingBlock;
  std::atomic<bool> m_stop{false};
  std::thread m_worker;
};

// A head whose file a sibling program may hand over for a reload: format code 130 and
// upper-computer software version code 12 or 2.
bool HeadQualifiesForReload(const VYK90::st_QDR_HeadInfo_9022& head);

// The layout key of a file in the layout table: the variable-id checksum of the first
// step-information record of the file the index was built over; 0 when there is none (no index,
// no reader, no step information). Files whose records have other columns have other keys.
int32_t LayoutKeyOf(const CDataStatistics* statistics);
