// Ketrin, the data-analysis station: process entry.
#include <string>

#include "platform/base/codepage.h"
#include "platform/qt/app.h"

int main(int argc, char** argv)
{
  platform::MainWindowOptions options;
  options.title = L"Ketrin";
  if (argc > 1)
    options.openedFile = platform::Utf8ToWide(argv[1]);
  return platform::RunMainWindow(argc, argv, options);
}
