// Qt's own texts in the interface language: the buttons and captions of the dialogs that Qt
// draws itself (file open and save, print, page setup, print preview, the standard buttons of
// message boxes and button boxes), from the translation files that Qt installs in its
// translations folder (QLibraryInfo::TranslationsPath). Qt's built-in texts are English, so
// English needs no file.
//
// The one translator is a child of the application object, found again by its object name: it
// lives as long as the application and nothing is kept in a global. User-interface thread only,
// after the application object is made.
#pragma once

#include <string>

namespace platform {

// The locale of Qt's Chinese translations.
inline constexpr const char* kQtChineseLocale = "zh_CN";

// The path of Qt's base translation file of a locale ("<translations>/qtbase_zh_CN.qm").
std::string QtTranslationFile(const std::string& locale);

// Puts Qt's texts into the language of `locale` in place of the translation installed before;
// an empty locale takes Qt's English back. False, with Qt's English in place, when there is no
// application object or the locale's file is missing or unreadable.
bool UseQtTranslations(const std::string& locale);

}  // namespace platform
