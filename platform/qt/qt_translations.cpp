/*
 * Swaps Qt's translator on the application: the earlier one is found by name, removed and deleted
 * before the next is loaded, so repeated switches do not stack translators.
 */
#include "platform/qt/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

namespace {

// The object name of the application's child that holds Qt's translation.
constexpr char kTranslatorName[] = "platform.qtTranslations";

void RemoveQtTranslator(QCoreApplication& app)
{
  QTranslator* installed =
      app.findChild<QTranslator*>(QString::fromLatin1(kTranslatorName), Qt::FindDirectChildrenOnly);
  if (installed == nullptr)
    return;
  QCoreApplication::removeTranslator(installed);
  delete installed;
}

}  // namespace

std::string QtTranslationFile(const std::string& locale)
{
  const QDir folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  return folder.filePath(QStringLiteral("qtbase_%1.qm").arg(QString::fromStdString(locale)))
      .toStdString();
}

bool UseQtTranslations(const std::string& locale)
{
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr)
    return false;
  // Done before the empty-locale return and the load, so both an empty locale and a failed load
  // end in Qt's English.
  RemoveQtTranslator(*app);
  if (locale.empty())
    return true;
  auto* translator = new QTranslator(app);
  translator->setObjectName(QString::fromLatin1(kTranslatorName));
  // Installed only once loaded; on failure the named child must go, or a later search would find
  // it.
  if (!translator->load(QString::fromStdString(QtTranslationFile(locale)))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace platform
