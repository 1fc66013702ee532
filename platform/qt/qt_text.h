// Texts at the window layer's boundary: wide texts as Qt's strings, and the choice between the
// built-in Chinese and English text of a window (English for the language manager's English,
// Chinese for every other language).
#pragma once

#include <QString>
#include <string>

#include "language/multi_lang.h"

inline QString Q(const std::wstring& text)
{
  return QString::fromStdWString(text);
}

inline QString Q(const wchar_t* text)
{
  return QString::fromWCharArray(text);
}

inline const wchar_t* Pick(int language, const wchar_t* zh, const wchar_t* en)
{
  return language == MultiLang::kLangEn ? en : zh;
}

inline QString QPick(int language, const wchar_t* zh, const wchar_t* en)
{
  return Q(Pick(language, zh, en));
}
