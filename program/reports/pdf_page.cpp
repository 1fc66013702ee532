#include "program/reports/pdf_page.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/reports/report_base.h"

namespace reports {
namespace {

constexpr char kFontName[] = "SimSun";
constexpr char kEncoding[] = "GBK-EUC-H";
constexpr float kHeadingDrop = 50;  // the heading's baseline below the top
constexpr float kRightLimitGap = 100;
constexpr float kRowTopGap = 60;

struct PdfErrorWords {
  HPDF_STATUS code;
  const wchar_t* chinese;
  const wchar_t* english;
};
constexpr PdfErrorWords kPdfErrorWords[] = {
    {HPDF_ARRAY_COUNT_ERR, L"页数或对象数超出PDF库的上限", L"too many pages or objects for the PDF library"},
    {HPDF_FAILD_TO_ALLOC_MEM, L"内存不足", L"out of memory"},
    {HPDF_FILE_IO_ERROR, L"写入文件失败", L"the file could not be written"},
    {HPDF_FILE_OPEN_ERROR, L"无法创建文件", L"the file could not be created"},
    {HPDF_INVALID_FONT_NAME, L"找不到字体", L"the font is missing"},
    {HPDF_INVALID_ENCODING_NAME, L"找不到字符编码", L"the text encoding is missing"},
    {HPDF_INVALID_PNG_IMAGE, L"图片无效", L"an image is not valid"},
    {HPDF_LIBPNG_ERROR, L"图片无效", L"an image is not valid"},
    {HPDF_PAGE_INVALID_SIZE, L"页面尺寸无效", L"the page size is not valid"},
    {HPDF_ZLIB_ERROR, L"压缩失败", L"compression failed"},
};
constexpr wchar_t kPdfErrorCaption[] = L"Error";

struct BlockLabels {
  const wchar_t* device;
  const wchar_t* channel;
  const wchar_t* start;
  const wchar_t* end;
  const wchar_t* file;
};
constexpr BlockLabels kLabelsZh = {L"设备", L"通道", L"起始检测时间", L"结束检测时间",
                                   L"检测数据文件名"};
constexpr BlockLabels kLabelsEn = {L"Device", L"Channel", L"Start Test Time", L"End Test Time",
                                   L"Qdr File Name"};

// Whether the document at `path` stands whole on the disk: it ends in the trailer that closes
// every document libharu writes, and the system took it (fsync; a file system that cannot sync
// says EINVAL, which is no failure). libharu closes its file without looking at the close's
// result, so a last buffered block that a full disk refused goes unnoticed by it and leaves a
// cut document. False with the system's reason in `error` (0 for a cut file: the folder then
// says why).
bool PdfFileWhole(const std::string& path, int& error)
{
  static constexpr std::string_view kTrailer = "%%EOF\n";
  error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat info {};
  char tail[kTrailer.size()];
  bool whole = ::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(sizeof tail) &&
               ::pread(fd, tail, sizeof tail, info.st_size - static_cast<off_t>(sizeof tail)) ==
                   static_cast<ssize_t>(sizeof tail) &&
               std::string_view(tail, sizeof tail) == kTrailer;
  if (whole && ::fsync(fd) != 0 && errno != EINVAL) {
    error = errno;
    whole = false;
  }
  ::close(fd);
  return whole;
}

// A text as the bytes the font's encoding draws: code page 936, where its lone bytes (0x80, the
// euro sign, and 0xFF), which GBK-EUC-H has no character for and which would make a reader lose
// the rest of the text, become "?" as the characters the code page lacks do.
std::string PdfBytes(const std::wstring& text)
{
  std::string bytes = platform::WideToGbk(text);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x80 || c == 0xFF)
      bytes[i] = '?';
    else if (c > 0x80)
      ++i;  // a lead byte: its trail byte may be 0x80 or above
  }
  return bytes;
}

std::wstring Format(const wchar_t* format, auto... values)
{
  wchar_t text[64];
  const int n = std::swprintf(text, 64, format, values...);
  return n > 0 ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

}  // namespace

CPdfPage::~CPdfPage()
{
  if (m_pPdfDoc)
    HPDF_Free(m_pPdfDoc);
}

std::wstring PdfErrorText(HPDF_STATUS error, int language)
{
  wchar_t code[32];
  std::swprintf(code, 32, L" (0x%04X)", static_cast<unsigned>(error));
  for (const PdfErrorWords& w : kPdfErrorWords)
    if (w.code == error)
      return (language == kLanguageEnglish ? w.english : w.chinese) + std::wstring(code);
  return (language == kLanguageEnglish ? L"PDF library error" : L"PDF库错误") + std::wstring(code);
}

void HPDF_STDCALL CPdfPage::OnError(HPDF_STATUS error, HPDF_STATUS detail, void* self)
{
  auto* page = static_cast<CPdfPage*>(self);
  CLogFile::GetInstance().WriteLog(
      logging::kError, kLogLineCode, "CPdfPage: libharu error 0x%04X, detail %u, page %d: %s",
      static_cast<unsigned>(error), static_cast<unsigned>(detail), page->m_pages,
      platform::WideToGbk(PdfErrorText(error, kLanguageChinese)).c_str());
  if (page->m_error == 0) {
    page->m_error = error;
    page->m_errorDetail = detail;
  }
}

bool CPdfPage::BeginPdf(PdfHeader header, int language, std::time_t now)
{
  if (m_pPdfDoc)
    HPDF_Free(m_pPdfDoc);
  m_nPdfLine = 0;
  m_error = 0;
  m_errorDetail = 0;
  m_pages = 0;
  m_nLanguage = language;
  m_outputRefused = false;
  m_szPdfPath.clear();
  m_output.Discard();
  m_pPdfDoc = HPDF_New(&CPdfPage::OnError, this);
  if (!m_pPdfDoc)
    return false;
  // A page tree of nodes, not libharu's one flat list (which ends at 32,767 pages).
  HPDF_SetPagesConfiguration(m_pPdfDoc, kPagesPerNode);
  m_pPdfPage = HPDF_AddPage(m_pPdfDoc);
  if (!m_pPdfPage)
    return false;
  m_pages = 1;
  m_fPageHeight = HPDF_Page_GetHeight(m_pPdfPage);
  m_fPageWidth = HPDF_Page_GetWidth(m_pPdfPage);
  m_fRightLimit = m_fPageWidth - kRightLimitGap;
  m_fLeftRowY = m_fPageHeight - kRowTopGap;
  m_fRightX = m_fPageWidth * 0.5f;
  m_fRightRowY = m_fPageHeight - kRowTopGap;
  HPDF_UseCNSFonts(m_pPdfDoc);
  HPDF_UseCNSEncodings(m_pPdfDoc);
  m_pPdfFont = HPDF_GetFont(m_pPdfDoc, kFontName, kEncoding);
  SetFontSize(kHeaderFontSize);
  std::wstring text = FormatReportTime(static_cast<int64_t>(now));
  if (header == PdfHeader::kExportTime)
    text = (language == kLanguageEnglish ? L"Export Time: " : L"导出时间：") + text;
  TextOut(kMargin, m_fPageHeight - kHeaderOffset, text);
  return m_error == 0;
}

void CPdfPage::SetFontSize(float size)
{
  if (m_pPdfPage && m_pPdfFont)
    HPDF_Page_SetFontAndSize(m_pPdfPage, m_pPdfFont, size);
}

void CPdfPage::TextOut(float x, float y, const std::wstring& text)
{
  if (!m_pPdfPage)
    return;
  const std::string bytes = PdfBytes(text);
  HPDF_Page_BeginText(m_pPdfPage);
  HPDF_Page_TextOut(m_pPdfPage, x, y, bytes.c_str());
  HPDF_Page_EndText(m_pPdfPage);
}

namespace {

// A number, a time or a date: digits with signs, points and separators only; or a code (a
// barcode, a batch): one word of ASCII letters and digits with those separators. Such a text is
// never cut (a cut number reads as another number, a cut code names another cell).
bool IsFigureText(std::string_view bytes)
{
  bool digit = false;
  bool letter = false;
  bool blank = false;
  for (const char c : bytes) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      letter = true;
    else if (!std::strchr(".,:+- /_", c))
      return false;
    blank = blank || c == ' ';
  }
  return digit && !(letter && blank);
}

// Where a figure too wide for one line is broken: after the separator nearest its middle (a
// date-time's blank, a time's colon, a number's point), else at its middle.
size_t FigureBreak(std::string_view bytes)
{
  const size_t middle = bytes.size() / 2;
  size_t best = middle;
  size_t bestDistance = SIZE_MAX;
  for (size_t i = 1; i + 1 < bytes.size(); ++i) {
    if (!std::strchr(" :.-/_", bytes[i - 1]))
      continue;
    const size_t distance = i > middle ? i - middle : middle - i;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

void CPdfPage::DrawSized(float x, float y, const std::string& bytes, float size)
{
  HPDF_Font font = HPDF_Page_GetCurrentFont(m_pPdfPage);
  const float current = HPDF_Page_GetCurrentFontSize(m_pPdfPage);
  if (size != current)
    HPDF_Page_SetFontAndSize(m_pPdfPage, font, size);
  HPDF_Page_BeginText(m_pPdfPage);
  HPDF_Page_TextOut(m_pPdfPage, x, y, bytes.c_str());
  HPDF_Page_EndText(m_pPdfPage);
  if (size != current)
    HPDF_Page_SetFontAndSize(m_pPdfPage, font, current);
}

float CPdfPage::FittingSize(const std::string& bytes, float size, float width)
{
  const float full = HPDF_Page_TextWidth(m_pPdfPage, bytes.c_str());
  // Widths grow with the size: the size that fits is found at once (a hair less, for rounding).
  return full <= width ? size : size * width / full * kFitRounding;
}

float CPdfPage::FitTextOut(float x, float y, const std::wstring& text, float width, bool whole)
{
  if (!m_pPdfPage || text.empty() || width <= 0)
    return 0;
  std::string bytes = PdfBytes(text);
  const float size = HPDF_Page_GetCurrentFontSize(m_pPdfPage);
  // The font's glyphs take half its size per code page byte (ASCII half, Chinese full width):
  // a text within that needs no measuring.
  if (static_cast<float>(bytes.size()) * size * 0.5f <= width) {
    DrawSized(x, y, bytes, size);
    return static_cast<float>(bytes.size()) * size * 0.5f;
  }
  const float smallest = std::min(size * kMinFitScale, kMinCellFontSize);
  const float fitted = FittingSize(bytes, size, width);
  if (fitted >= smallest) {
    DrawSized(x, y, bytes, fitted);
    return std::min(width, HPDF_Page_TextWidth(m_pPdfPage, bytes.c_str()) * fitted / size);
  }
  if (whole || IsFigureText(bytes)) {
    // A figure stays on one line, read as one word, as long as it is not drawn smaller than
    // kMinFigureFontSize; then it takes two lines in the cell, each whole.
    if (fitted >= kMinFigureFontSize) {
      DrawSized(x, y, bytes, fitted);
      return width;
    }
    const size_t at = FigureBreak(bytes);
    const std::string first = bytes.substr(0, at), second = bytes.substr(at);
    const float lineSize =
        std::min(FittingSize(first, size, width), FittingSize(second, size, width));
    DrawSized(x, y, first, lineSize);
    DrawSized(x, y - lineSize * kSecondLineDrop, second, lineSize);
    return width;
  }
  // Another text is cut after its last whole character that fits at the smallest size, with
  // a mark that shows the cut.
  const std::string mark = PdfBytes(kCutMark);
  const float perByte = smallest * 0.5f;
  const float room = width - perByte * static_cast<float>(mark.size());
  size_t keep = 0;
  float used = 0;
  while (keep < bytes.size()) {
    const size_t step = static_cast<unsigned char>(bytes[keep]) >= 0x81 ? 2 : 1;
    if (used + perByte * static_cast<float>(step) > room)
      break;
    used += perByte * static_cast<float>(step);
    keep += step;
  }
  bytes.resize(std::min(keep, bytes.size()));
  DrawSized(x, y, bytes + mark, smallest);
  return used + perByte * static_cast<float>(mark.size());
}

float CPdfPage::CellWidth(float x, float width) const
{
  return std::min(width, m_fPageWidth - kMargin - kCellGap - x);
}

float CPdfPage::TextWidth(const std::wstring& text)
{
  if (!m_pPdfPage)
    return 0;
  m_fTextWidth = HPDF_Page_TextWidth(m_pPdfPage, PdfBytes(text).c_str());
  return m_fTextWidth;
}

void CPdfPage::CentredText(float y, const std::wstring& text)
{
  const float room = m_fPageWidth - 2 * kMargin;
  if (TextWidth(text) > room)
    FitTextOut(kMargin, y, text, room, true);
  else
    TextOut((m_fPageWidth - m_fTextWidth) * 0.5f, y, text);
}

void CPdfPage::StaggeredRow(const std::vector<std::wstring>& texts, float baseline,
                            float columnWidth)
{
  for (size_t k = 0; k < texts.size(); ++k) {
    const float x = kBodyX + static_cast<float>(k) * columnWidth;
    FitTextOut(x, baseline - static_cast<float>(k % 2) * kStaggerDrop, texts[k],
               CellWidth(x, 2 * columnWidth - kCellGap));
  }
}

bool CPdfPage::DrawPngImage(const std::vector<uint8_t>& png, float x, float y, float w, float h)
{
  if (!m_pPdfDoc || !m_pPdfPage || png.empty())
    return false;
  // The pixels are stored deflated (the mode applies to images loaded after it is set).
  HPDF_SetCompressionMode(m_pPdfDoc, HPDF_COMP_IMAGE);
  HPDF_Image image =
      HPDF_LoadPngImageFromMem(m_pPdfDoc, png.data(), static_cast<HPDF_UINT>(png.size()));
  if (!image)
    return false;
  return HPDF_Page_DrawImage(m_pPdfPage, image, x, y, w, h) == HPDF_OK;
}

float CPdfPage::SectionTop() const
{
  return m_fLeftRowY - static_cast<float>(m_nPdfLine) * kLineHeight - kSectionDrop;
}

float CPdfPage::PageTop() const
{
  return m_fPageHeight - kPageTopDrop;
}

void CPdfPage::SetOutputPath(const std::wstring& path)
{
  m_szPdfPath = platform::WideToUtf8(path);
  m_outputRefused = !m_output.Begin(path);
}

bool CPdfPage::ExportPdfBasicInfo(const std::wstring& folder, const std::wstring& fileName,
                                  const std::wstring& heading, const PdfBasicInfo& info,
                                  int language, PdfDeviceId idForm)
{
  if (folder.empty() || fileName.empty() || !m_pPdfPage)
    return false;
  std::wstring path = folder;
  if (path.back() != L'/' && path.back() != L'\\')
    path += L'/';
  SetOutputPath(path + fileName);

  SetFontSize(kHeadingFontSize);
  CentredText(m_fPageHeight - kHeadingDrop, heading);

  SetFontSize(kBodyFontSize);
  const BlockLabels& l = language == kLanguageEnglish ? kLabelsEn : kLabelsZh;
  const std::wstring device = idForm == PdfDeviceId::kUpper
                                  ? Format(L"%ls: %08X", l.device, info.deviceId)
                                  : Format(L"%ls: #%08x", l.device, info.deviceId);
  TextOut(kBodyX, m_fLeftRowY, device);
  TextOut(kBodyX, m_fLeftRowY - kLineHeight, std::wstring(l.start) + L"：" + info.startTime);
  const std::wstring fileLabel = std::wstring(l.file) + L"：";
  TextOut(kBodyX, m_fLeftRowY - 2 * kLineHeight, fileLabel);
  // The path stays whole: a deep folder draws it smaller, up to the page's margin.
  const float pathX = kBodyX + TextWidth(fileLabel);
  FitTextOut(pathX, m_fLeftRowY - 2 * kLineHeight, info.dataFile, CellWidth(pathX, m_fPageWidth),
             true);
  TextOut(m_fRightX, m_fRightRowY,
          std::wstring(l.channel) + L"：" + std::to_wstring(info.channel));
  TextOut(m_fRightX, m_fRightRowY - kLineHeight, std::wstring(l.end) + L"：" + info.endTime);
  m_nPdfLine += kBasicInfoLines;
  return true;
}

bool CPdfPage::AddPage()
{
  m_pPdfPage = HPDF_AddPage(m_pPdfDoc);
  if (!m_pPdfPage)
    return false;
  ++m_pages;
  m_fPageHeight = HPDF_Page_GetHeight(m_pPdfPage);
  m_fPageWidth = HPDF_Page_GetWidth(m_pPdfPage);
  return true;
}

bool CPdfPage::NewPdfPageIfFull(int lines)
{
  if (!m_pPdfPage)
    return false;
  const float top = kHeaderOffset + kMargin;
  if (m_fPageHeight - top - static_cast<float>(lines) * kLineHeight >= top)
    return false;
  m_pPdfFont = HPDF_Page_GetCurrentFont(m_pPdfPage);
  const float size = HPDF_Page_GetCurrentFontSize(m_pPdfPage);
  if (!AddPage())
    return false;
  HPDF_Page_SetLineWidth(m_pPdfPage, kFrameLineWidth);
  HPDF_Page_Rectangle(m_pPdfPage, kMargin, kMargin, m_fPageWidth - 2 * kMargin,
                      m_fPageHeight - 2 * kMargin - 10);
  HPDF_Page_Stroke(m_pPdfPage);
  if (m_pPdfFont)
    HPDF_Page_SetFontAndSize(m_pPdfPage, m_pPdfFont, size);
  m_nPdfLine = 0;
  return true;
}

bool CPdfPage::EndPdf(bool complete, bool stopped, NS_ZEQ::IExcelPrompt* prompt)
{
  if (!m_pPdfDoc)
    return false;
  constexpr char kOperation[] = "CPdfPage::EndPdf";
  bool saved = false;
  if (m_szPdfPath.empty()) {
    // No output path: the writer has reported its failed block already.
  } else if (m_outputRefused) {
    m_output.ReportFailure(prompt, m_nLanguage, kOperation);
  } else if (m_error != 0) {
    m_output.Discard();
    if (!stopped)
      ReportPdfError(prompt);
  } else if (complete && !stopped) {
    errno = 0;
    bool written = HPDF_SaveToFile(m_pPdfDoc, m_output.TempFsPath().c_str()) == HPDF_OK;
    int systemError = written ? 0 : errno;
    if (written && !PdfFileWhole(m_output.TempFsPath(), systemError))
      written = false;
    m_output.NoteError(systemError);
    // A write the system refused (a full disk) also fails the library's compression of the
    // stream it was writing (a picture's): the system's cause is then the one to name.
    const bool fileFault =
        m_error == HPDF_FILE_IO_ERROR || m_error == HPDF_FILE_OPEN_ERROR || systemError != 0;
    if (m_error != 0 && !fileFault) {
      m_output.Discard();
      ReportPdfError(prompt);
    } else {
      saved = m_output.Finish(written && m_error == 0, false, prompt, m_nLanguage, kOperation);
    }
  } else {
    m_output.Finish(false, stopped, prompt, m_nLanguage, kOperation);
  }
  HPDF_Free(m_pPdfDoc);
  m_pPdfDoc = nullptr;
  m_pPdfPage = nullptr;
  m_pPdfFont = nullptr;
  return saved;
}

void CPdfPage::ReportPdfError(NS_ZEQ::IExcelPrompt* prompt) const
{
  std::wstring path = platform::Utf8ToWide(m_szPdfPath);
  ShowError(prompt,
            path + L"\r\n\r\n" +
                (m_nLanguage == kLanguageEnglish ? L"Exporting unsuccessful: " : L"导出失败：") +
                PdfErrorText(m_error, m_nLanguage),
            kPdfErrorCaption);
}

}  // namespace reports
