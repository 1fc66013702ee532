// The toolbar pictures: one SVG picture of the program's own for each image of the toolbars'
// image list (the image numbers of the main frame's button table), and the program's icon,
// compiled into the program as Qt resources (icons/). User-interface thread only.
#pragma once

#include <QIcon>
#include <QString>

namespace toolbar_icons {

// The resource path of the picture of an image number; empty for a number without picture.
QString PicturePath(int image);
// The picture drawn at 16, 24 and 32 pixels; a null icon for a number without picture or a
// picture that does not draw.
QIcon Icon(int image);
// The program's icon: the picture of its main window, of every window in it and of its dialogs.
QIcon ProgramIcon();

}  // namespace toolbar_icons
