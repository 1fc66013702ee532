#include "platform/qt/file_dialog.h"

#include <limits.h>
#include <unistd.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "platform/base/codepage.h"
#include "platform/qt/modal.h"
#include "platform/qt/qt_path.h"

namespace platform {

namespace {

QString Q(const std::wstring& s)
{
  return QString::fromStdWString(s);
}

// Asks the test responder, when one is installed.
std::optional<std::vector<std::wstring>> Respond(ModalKind kind, const std::wstring& title,
                                                 const std::wstring& filter,
                                                 const std::wstring& initial)
{
  const ModalResponder* responder = detail::CurrentResponder();
  if (!responder)
    return std::nullopt;
  ModalRequest request;
  request.kind = kind;
  request.caption = title;
  request.text = filter;
  request.initial = initial;
  return (*responder)(request).paths;
}

std::optional<std::wstring> First(const std::vector<std::wstring>& paths)
{
  if (paths.empty() || paths.front().empty())
    return std::nullopt;
  return paths.front();
}

std::wstring WithDefaultExtension(std::wstring path, const std::wstring& ext)
{
  if (!ext.empty() && QFileInfo(Q(path)).suffix().isEmpty())
    path += L"." + ext;
  return path;
}

// The folders the open dialogs and the save dialogs last chose in, for the next dialog of the
// same kind that names no start of its own. UI thread only.
struct LastFolders {
  std::wstring open;
  std::wstring save;
};

LastFolders& Last()
{
  static LastFolders folders;
  return folders;
}

// The folder a chosen path is in, made absolute; kept as wide text throughout (through Qt a name
// in bytes that are no UTF-8 would lose them).
std::wstring FolderOf(const std::wstring& path)
{
  std::wstring absolute = path;
  if (absolute.empty() || absolute.front() != L'/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) != nullptr)
      absolute = FsPathToWide(here) + L"/" + absolute;
  }
  const size_t slash = absolute.rfind(L'/');
  if (slash == std::wstring::npos)
    return absolute;
  return slash == 0 ? L"/" : absolute.substr(0, slash);
}

std::wstring StartIn(const std::wstring& initial, const std::wstring& last)
{
  return initial.empty() ? last : initial;
}

}  // namespace

QString ToQtFilter(const std::wstring& filter)
{
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    if (description.isEmpty())
      break;  // the closing "||"
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == QLatin1String("*.*"))
        p = QStringLiteral("*");
    }
    // Qt reads the patterns from the trailing parentheses: put the real ones there.
    if (description.endsWith(QLatin1Char(')'))) {
      const int open = description.lastIndexOf(QLatin1Char('('));
      if (open > 0)
        description = description.left(open).trimmed();
    }
    out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

std::optional<std::wstring> GetOpenFileName(QWidget* parent, const std::wstring& title,
                                            const std::wstring& filter, const std::wstring& initial)
{
  const std::wstring start = StartIn(initial, Last().open);
  std::optional<std::wstring> chosen;
  if (auto answer = Respond(ModalKind::kOpenFile, title, filter, start)) {
    chosen = First(*answer);
  } else {
    const QString path =
        QFileDialog::getOpenFileName(parent, Q(title), Q(start), ToQtFilter(filter));
    if (!path.isEmpty())
      chosen = WideOfChosenPath(path);
  }
  if (chosen)
    Last().open = FolderOf(*chosen);
  return chosen;
}

std::vector<std::wstring> GetOpenFileNames(QWidget* parent, const std::wstring& title,
                                           const std::wstring& filter, const std::wstring& initial)
{
  const std::wstring start = StartIn(initial, Last().open);
  std::vector<std::wstring> out;
  if (auto answer = Respond(ModalKind::kOpenFiles, title, filter, start)) {
    out = *answer;
  } else {
    for (const QString& p :
         QFileDialog::getOpenFileNames(parent, Q(title), Q(start), ToQtFilter(filter)))
      out.push_back(WideOfChosenPath(p));
  }
  if (!out.empty() && !out.front().empty())
    Last().open = FolderOf(out.front());
  return out;
}

std::optional<std::wstring> GetSaveFileName(QWidget* parent, const std::wstring& title,
                                            const std::wstring& filter, const std::wstring& initial,
                                            const std::wstring& defaultExt)
{
  const std::wstring start = StartIn(initial, Last().save);
  std::optional<std::wstring> chosen;
  if (auto answer = Respond(ModalKind::kSaveFile, title, filter, start)) {
    chosen = First(*answer);
  } else {
    // The dialog adds the extension itself, so that the name it asks about replacing is the one
    // that will be written ("hppc" typed beside a file "hppc" saves "hppc.xlsx").
    QFileDialog dialog(parent, Q(title), Q(start), ToQtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!defaultExt.empty())
      dialog.setDefaultSuffix(Q(defaultExt));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() &&
        !dialog.selectedFiles().front().isEmpty())
      chosen = WideOfChosenPath(dialog.selectedFiles().front());
  }
  if (!chosen)
    return std::nullopt;
  Last().save = FolderOf(*chosen);
  return WithDefaultExtension(*chosen, defaultExt);
}

std::wstring LastSaveFolder()
{
  return Last().save;
}

void ForgetDialogFolders()
{
  Last() = LastFolders{};
}

std::optional<std::wstring> BrowseForFolder(QWidget* parent, const std::wstring& title,
                                            const std::wstring& initial)
{
  if (auto answer = Respond(ModalKind::kFolder, title, {}, initial))
    return First(*answer);
  const QString dir = QFileDialog::getExistingDirectory(parent, Q(title), Q(initial));
  if (dir.isEmpty())
    return std::nullopt;
  return WideOfChosenPath(dir);
}

}  // namespace platform
