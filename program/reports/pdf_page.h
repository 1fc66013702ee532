// CPdfPage: the page frame of every PDF report form, over libharu. One object per PDF export,
// owned by its writer: BeginPdf makes the document, its first page and the header line;
// ExportPdfBasicInfo sets the output path and draws the heading and the basic-information block;
// the writer's sections call NewPdfPageIfFull before they draw; EndPdf saves the document
// through a temporary file in the target's folder that is renamed over the target, so a failed
// save leaves no half file and an existing file untouched.
//
// Lengths are PDF points, y grows upwards from the bottom edge. Texts are handed in wide and
// drawn as code page 936 bytes in the font "SimSun" with the encoding "GBK-EUC-H"; texts and
// paths may be of any length.
//
// A libharu error (recorded by the document's error handler), a missing output path or a failed
// save makes EndPdf return false. Threads: one export thread.
#pragma once

#include <hpdf.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace reports {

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

  CPdfPage() = default;
  ~CPdfPage();  // frees a document that EndPdf did not
  CPdfPage(const CPdfPage&) = delete;
  CPdfPage& operator=(const CPdfPage&) = delete;

  // Creates the document, its first page (A4 portrait, no frame), the font and the header line
  // at 8 points. False when libharu fails.
  bool BeginPdf(PdfHeader header, int language, std::time_t now);
  // Sets the output path (folder + "/" when missing + file name) and draws the heading centred
  // at 20 points and the block at 10 points; adds 3 to the line count. False, nothing drawn,
  // when folder or file name is empty or no document exists.
  bool ExportPdfBasicInfo(const std::wstring& folder, const std::wstring& fileName,
                          const std::wstring& heading, const PdfBasicInfo& info, int language,
                          PdfDeviceId idForm);
  // A new framed page, keeping the font and size, when `lines` lines (the count on this page
  // plus those about to be drawn) do not fit; true when a page was added.
  bool NewPdfPageIfFull(int lines);
  // Saves (temporary file, then rename) and frees the document. False when there is no output
  // path or no document, libharu reported an error, or the save or the rename failed.
  bool EndPdf();

  // Draws a text at (x, y) in the current font and size.
  void TextOut(float x, float y, const std::wstring& text);
  // The current font at a size.
  void SetFontSize(float size);
  // Width of a text in the current font and size, in points.
  float TextWidth(const std::wstring& text);
  // A text centred across the page at y.
  void CentredText(float y, const std::wstring& text);
  // A table row of staggered texts: the k-th text at x = kBodyX + k x columnWidth and
  // y = baseline - (k mod 2) x kStaggerDrop, so that neighbours alternate between two heights.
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

  HPDF_STATUS m_error = 0;  // the first error libharu reported
  int m_pages = 0;
};

}  // namespace reports
