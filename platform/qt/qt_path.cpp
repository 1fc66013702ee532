#include "platform/qt/qt_path.h"

#include <dirent.h>

#include <QFile>
#include <QStringList>

#include "platform/base/codepage.h"

namespace platform {

std::wstring WideOfQt(const QString& text)
{
  std::wstring out;
  out.reserve(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text[i + 1].unicode())) {
      out.push_back(static_cast<wchar_t>(QChar::surrogateToUcs4(unit, text[i + 1].unicode())));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(unit));
    }
  }
  return out;
}

namespace {

// The bytes of the one entry of `folder` that Qt reads as `name`; empty when none or several do.
std::string EntryReadAs(const std::string& folder, const QString& name)
{
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr)
    return {};
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (QFile::decodeName(entry->d_name) == name && ++matches == 1)
      found = entry->d_name;
  }
  ::closedir(dir);
  return matches == 1 ? found : std::string();
}

}  // namespace

std::wstring WideOfChosenPath(const QString& path)
{
  if (!path.contains(QChar::ReplacementCharacter))
    return WideOfQt(path);
  // Name by name from the root, each name read back from its folder where Qt lost its bytes.
  std::string bytes;
  const QStringList names = path.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (i > 0)
      bytes += '/';
    const QString& name = names[i];
    std::string entry;
    if (name.contains(QChar::ReplacementCharacter))
      entry = EntryReadAs(i == 0 ? std::string(".") : bytes, name);
    bytes += entry.empty() ? QFile::encodeName(name).toStdString() : entry;
  }
  return FsPathToWide(bytes);
}

std::wstring WideOfLocalFileUrl(const QUrl& url)
{
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  return FsPathToWide(QByteArray::fromPercentEncoding(encoded).toStdString());
}

}  // namespace platform
