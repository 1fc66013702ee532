/*
 * Builds the heading as one or two lines: the file name, then the test's filled fields joined on a
 * single line. Field texts come as GBK and are widened as they are appended.
 */
#include "program/shell/print_heading.h"

#include "platform/base/codepage.h"
#include "program/data/data_chl_info.h"
#include "program/shell/ketrin_doc.h"

namespace {

constexpr int kHeadingEnglish = 1;
constexpr const wchar_t* kFieldGap = L"    ";

struct HeadingLabels {
  const wchar_t* file;
  const wchar_t* start;
  const wchar_t* barcode;
  const wchar_t* batch;
};

constexpr HeadingLabels kChineseLabels{L"文件: ", L"开始时间: ", L"条码: ", L"批次: "};
constexpr HeadingLabels kEnglishLabels{L"File: ", L"Start Time: ", L"Barcode: ", L"Batch: "};

void AppendField(std::wstring& line, const wchar_t* label, const std::string& gbk)
{
  // Leaving before the label is added keeps a label without a value, or a doubled gap, out of the
  // line.
  if (gbk.empty())
    return;
  // The gap goes before every field but the first: barcode A1 and batch B2 without a start time
  // give "Barcode: A1    Batch: B2".
  if (!line.empty())
    line += kFieldGap;
  line += label;
  line += platform::GbkToWide(gbk);
}

}  // namespace

std::vector<std::wstring> PrintHeadingOf(const CKetrinDoc& doc, const std::wstring& fileName,
                                         int language)
{
  const HeadingLabels& labels = language == kHeadingEnglish ? kEnglishLabels : kChineseLabels;
  std::vector<std::wstring> lines{labels.file + fileName};
  if (const CDataChlInfo* info = doc.m_pDataChlInfo.get()) {
    std::wstring test;
    // A begin time of 0 counts as not set, so no start time is printed for it.
    if (info->Test().bgn_time != 0)
      AppendField(test, labels.start, info->GetStartTimeText());
    AppendField(test, labels.barcode, info->GetBarcodeText());
    AppendField(test, labels.batch, info->GetBatchText());
    if (!test.empty())
      lines.push_back(std::move(test));
  }
  return lines;
}
