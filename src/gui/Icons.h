#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vantor {

// The application's drawings, compiled into the binary as SVG (resources/files/icons), looked up
// by their names ("icon_api", "toolbar_start", ...). Rendered at the device's pixel ratio and
// kept once made.
namespace icons {
QIcon icon(const QString& name);
// The drawing at `size` logical pixels, sharp on high-density screens.
QPixmap pixmap(const QString& name, QSize size, qreal devicePixelRatio = 1.0);
bool exists(const QString& name);
}  // namespace icons

}  // namespace vantor
