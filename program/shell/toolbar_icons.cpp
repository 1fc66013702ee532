#include "program/shell/toolbar_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <array>

// The resources of a static library are set up by hand before their first use.
static void InitToolbarIconResources()
{
  Q_INIT_RESOURCE(toolbar_icons);
}

namespace toolbar_icons {
namespace {

struct Picture {
  int image;
  const char* name;
};

// Image numbers as the button table gives them (curve tools, file and view, folding, analysis,
// data area).
constexpr Picture kPictures[] = {
    {1, "hand"},         {2, "arrow"},      {3, "zoom_in"},        {4, "flex"},
    {5, "reset"},        {6, "copy"},       {23, "undo"},          {24, "redo"},
    {7, "contrast"},     {21, "filter"},    {8, "open"},           {9, "save_as"},
    {10, "print_setup"}, {11, "about"},     {13, "splitter_left"}, {12, "splitter_right"},
    {15, "english"},     {14, "chinese"},   {19, "prev_channel"},  {20, "next_channel"},
    {16, "fold_cycle"},  {17, "fold_step"}, {22, "fold_record"},   {25, "export"},
    {26, "dcir"},        {27, "refresh"},   {28, "search"},        {29, "jump_begin"},
    {30, "jump_end"},
};

constexpr std::array<int, 3> kSizes = {16, 24, 32};

}  // namespace

QString PicturePath(int image)
{
  for (const Picture& p : kPictures) {
    if (p.image == image)
      return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(p.name));
  }
  return QString();
}

namespace {

// The picture of `path` drawn at each of `sizes` pixels; a null icon when it does not draw.
template <size_t N>
QIcon Drawn(const QString& path, const std::array<int, N>& sizes)
{
  static const bool resources = (InitToolbarIconResources(), true);
  (void)resources;
  if (path.isEmpty())
    return QIcon();
  QSvgRenderer renderer(path);
  if (!renderer.isValid())
    return QIcon();
  QIcon icon;
  for (int size : sizes) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The program's own picture, as window managers and task bars show it too.
constexpr std::array<int, 6> kProgramSizes = {16, 24, 32, 48, 64, 128};

}  // namespace

QIcon Icon(int image)
{
  return Drawn(PicturePath(image), kSizes);
}

QIcon ProgramIcon()
{
  return Drawn(QStringLiteral(":/icons/ketrin.svg"), kProgramSizes);
}

}  // namespace toolbar_icons
