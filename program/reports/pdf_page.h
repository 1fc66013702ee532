// CPdfPage: the page frame of every PDF report form, over libharu. One object per PDF export,
// owned by its writer: BeginPdf makes the document, its first page and the header line;
// ExportPdfBasicInfo sets the output path and draws the heading and the basic-information block;
// the writer's sections call NewPdfPageIfFull before they draw; EndPdf saves the document
// through the report's temporary file (ReportOutputFile, reserved when the path is set) that is
// renamed over the target only for a complete report, so a stop or a failed save leaves no half
// file and an existing file untouched.
//
// The page tree has intermediate nodes of kPagesPerNode pages, so a document holds far more pages
// than libharu's flat list of 32,767 (kPagesPerNode x 32,767 in all).
//
// Lengths are PDF points, y grows upwards from the bottom edge. Texts are handed in wide and
// drawn as code page 936 bytes in the font "SimSun" with the encoding "GBK-EUC-H"; texts and
// paths may be of any length.
//
// Every libharu error is logged with its code and detail as the document's error handler gets
// it; the first one is kept, and EndPdf shows it in words (PdfErrorText) on the writer's prompt.
// A libharu error, a missing output path, a folder that takes no file or a failed save make
// EndPdf return false; every failure but a stop is shown with its reason. The document lives in
// memory until EndPdf (about 16 kB per page of the general report). Threads: one export thread.
#pragma once

#include <hpdf.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "program/reports/report_output.h"

namespace reports {

// The words of a libharu error code, in the language (0 Chinese, 1 English); the code itself
// for codes without words of their own.
std::wstring PdfErrorText(HPDF_STATUS error, int language);

// The header line of the first page.
enum class PdfHeader {
  kTime,        // the local time, "%Y-%m-%d %H:%M:%S"
  kExportTime,  // "导出时间：" / "Export Time: " and the local time
};

// How the basic-information block writes the device id.
enum class PdfDeviceId {
  kHashLower,  // "#%08x"
  kUpper,      // "%08X"
};

// The values of the basic-information block.
struct PdfBasicInfo {
  uint32_t deviceId = 0;
  uint32_t channel = 0;
  std::wstring startTime;
  std::wstring endTime;
  std::wstring dataFile;  // full path of the test-data file
};

class CPdfPage {
public:
  static constexpr float kFrameLineWidth = 0.5f;
  static constexpr float kMargin = 30;
  static constexpr float kHeaderOffset = 20;
  static constexpr float kLineHeight = 20;
  static constexpr float kBodyX = 50;
  static constexpr float kHeaderFontSize = 8;
  static constexpr float kHeadingFontSize = 20;
  static constexpr float kBodyFontSize = 10;
  static constexpr int kBasicInfoLines = 3;
  static constexpr float kStaggerDrop = 10;
  static constexpr float kSectionDrop = 10;  // a section's top below its line
  static constexpr float kPageTopDrop = 70;  // a new page's top below the page's top edge
  static constexpr HPDF_UINT kPagesPerNode = 1024;  // pages under one node of the page tree
  // A cell's text is drawn down to the smaller of kMinFitScale of its size and kMinCellFontSize
  // (the smallest size of the reports' tables) to fit; the line step of a figure broken in two;
  // the mark of a cut text.
  static constexpr float kMinFitScale = 0.7f;
  static constexpr float kMinCellFontSize = 4;
  static constexpr float kMinFigureFontSize = 2.5f;  // a number or time before it takes two lines
  static constexpr float kSecondLineDrop = 1.15f;
  static constexpr float kFitRounding = 0.9995f;
  static constexpr wchar_t kCutMark[] = L"…";
  static constexpr float kCellGap = 1;               // between a cell's text and its neighbour

  CPdfPage() = default;
  ~CPdfPage();  // frees a document that EndPdf did not
  CPdfPage(const CPdfPage&) = delete;
  CPdfPage& operator=(const CPdfPage&) = delete;

  // Creates the document, its first page (A4 portrait, no frame), the font and the header line
  // at 8 points. False when libharu fails.
  bool BeginPdf(PdfHeader header, int language, std::time_t now);
  // Sets the output path (folder + "/" when missing + file name) and draws the heading centred
  // at 20 points and the block at 10 points; adds 3 to the line count. False, nothing drawn,
  // when folder or file name is empty or no document exists. Reserves the temporary file there; a
  // folder that does not take it is reported by EndPdf (OutputFailed() true until then).
  // Sets the output path alone (a report without the basic block) and reserves the temporary
  // file there, as ExportPdfBasicInfo does.
  void SetOutputPath(const std::wstring& path);
  bool ExportPdfBasicInfo(const std::wstring& folder, const std::wstring& fileName,
                          const std::wstring& heading, const PdfBasicInfo& info, int language,
                          PdfDeviceId idForm);
  // A new framed page, keeping the font and size, when `lines` lines (the count on this page
  // plus those about to be drawn) do not fit; true when a page was added.
  bool NewPdfPageIfFull(int lines);
  // Saves and frees the document: when `complete` (every section written) into the temporary
  // file, renamed to the output path; otherwise nothing is saved and the temporary file removed.
  // False when not complete, there is no output path or no document, libharu reported an error,
  // or the save or the rename failed; each failure but `stopped` is logged and shown on `prompt`
  // with its reason in the language of BeginPdf.
  bool EndPdf(bool complete, bool stopped, NS_ZEQ::IExcelPrompt* prompt);
  // A libharu error or a folder that takes no file: the rest of the document is not worth
  // drawing.
  bool OutputFailed() const { return m_error != 0 || m_outputRefused; }

  // Draws a text at (x, y) in the current font and size.
  void TextOut(float x, float y, const std::wstring& text);
  // Draws a text at (x, y) within `width` points (a table cell's frame): a wider text is drawn
  // smaller, down to the smallest size above. A number, time, date or code (a barcode: one word
  // of letters and digits) is never cut: it is drawn smaller still, down to kMinFigureFontSize,
  // and below that on two lines in the cell (broken after a separator), each whole; so is a
  // `whole` text (a file's name or path). Any other text is cut after its last whole character
  // at the smallest size and ends in kCutMark. The current size stays.
  // The width drawn (at most `width`).
  float FitTextOut(float x, float y, const std::wstring& text, float width, bool whole = false);
  // The width a cell starting at x may take: `width`, but never past the page frame's right edge.
  float CellWidth(float x, float width) const;
  // The current font at a size.
  void SetFontSize(float size);
  // Width of a text in the current font and size, in points.
  float TextWidth(const std::wstring& text);
  // A text centred across the page at y; one wider than the page between its margins is drawn
  // smaller, whole (FitTextOut), from margin to margin.
  void CentredText(float y, const std::wstring& text);
  // A table row of staggered texts: the k-th text at x = kBodyX + k x columnWidth and
  // y = baseline - (k mod 2) x kStaggerDrop, so that neighbours alternate between two heights;
  // each fits the two columns up to its next neighbour on its height (FitTextOut).
  void StaggeredRow(const std::vector<std::wstring>& texts, float baseline, float columnWidth);
  // Places a PNG image (bytes in memory) with its lower-left corner at (x, y), w x h points; its
  // pixels are stored deflated. False when libharu does not take the image.
  bool DrawPngImage(const std::vector<uint8_t>& png, float x, float y, float w, float h);

  // Where a section's body starts: the top y of the line count on this page, and the top of a
  // new page.
  float SectionTop() const;
  float PageTop() const;

  const std::string& Path() const { return m_szPdfPath; }
  bool HasError() const { return m_error != 0; }
  int PageCount() const { return m_pages; }

  std::string m_szPdfPath;  // file-system path (UTF-8); empty until ExportPdfBasicInfo
  int m_nPdfLine = 0;       // lines used on the current page since the last page break
  HPDF_Doc m_pPdfDoc = nullptr;
  HPDF_Page m_pPdfPage = nullptr;
  HPDF_Font m_pPdfFont = nullptr;
  float m_fTextWidth = 0;
  float m_fPageHeight = 0;
  float m_fPageWidth = 0;
  float m_fRightLimit = 0;  // W - 100
  float m_fLeftRowY = 0;    // H - 60
  float m_fRightX = 0;      // W / 2
  float m_fRightRowY = 0;   // H - 60

private:
  static void HPDF_STDCALL OnError(HPDF_STATUS error, HPDF_STATUS detail, void* self);
  bool AddPage();
  // Draws bytes at a size, the current size kept.
  void DrawSized(float x, float y, const std::string& bytes, float size);
  // The size at which bytes drawn in the current font fit `width` (`size` when they do).
  float FittingSize(const std::string& bytes, float size, float width);

  void ReportPdfError(NS_ZEQ::IExcelPrompt* prompt) const;

  HPDF_STATUS m_error = 0;  // the first error libharu reported
  HPDF_STATUS m_errorDetail = 0;
  int m_pages = 0;
  int m_nLanguage = 0;
  ReportOutputFile m_output;
  bool m_outputRefused = false;
};

}  // namespace reports
