#include "program/reports/report_texts.h"

#include <algorithm>

#include "language/unit_codes.h"
#include "platform/base/codepage.h"

namespace reports {
namespace {

constexpr uint32_t kMilliVolt = 0x101;
constexpr wchar_t kTxtExtension[] = L".txt";

}  // namespace

const std::wstring& FormatCurrentText(double milliAmps, std::wstring& out, int unitChoice)
{
  const uint32_t code = unitChoice == kMilliUnit ? kUnitMilliAmp : kUnitAmp;
  out = platform::GbkToWide(FormatDecimals(code, milliAmps));
  return out;
}

const std::wstring& FormatVoltageText(double volts, std::wstring& out, int unitChoice)
{
  const uint32_t code = unitChoice == kMilliUnit ? kMilliVolt : kUnitVolt;
  out = platform::GbkToWide(FormatDecimals(code, volts));
  return out;
}

void TrimTxtExtension(std::wstring& path)
{
  if (path.ends_with(kTxtExtension))
    path.resize(path.size() - (std::size(kTxtExtension) - 1));
}

int ReplaceBlanksWithUnderscores(std::wstring& text)
{
  int replaced = 0;
  for (wchar_t& c : text) {
    if (c == L' ') {
      c = L'_';
      ++replaced;
    }
  }
  return replaced;
}

}  // namespace reports
