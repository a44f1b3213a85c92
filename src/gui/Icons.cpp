/*
 * Turns SVG resources into pixmaps and icons, each kept in a static cache after its first use;
 * icon builds on pixmap, which renders what svgData finds.
 */
#include "Icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include "Resources.h"

namespace vantor::icons {

namespace {

QByteArray svgData(const QString& name)
{
    const std::string path = "icons/" + name.toStdString() + ".svg";
    auto data = resources::find(path);
    if (!data)
        return {};
    return QByteArray(data->data(), static_cast<qsizetype>(data->size()));
}

}  // namespace

bool exists(const QString& name)
{
    return !svgData(name).isEmpty();
}

QPixmap pixmap(const QString& name, QSize size, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    // Size and ratio belong to the key because each combination is a different rendering.
    const QString key =
        QStringLiteral("%1@%2x%3@%4").arg(name).arg(size.width()).arg(size.height()).arg(devicePixelRatio);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QSvgRenderer renderer(svgData(name));
    // The pixmap is sized in device pixels: 16x16 at ratio 2 gives 32x32, which
    // setDevicePixelRatio below then makes count as 16x16 again. A name without a drawing stays
    // transparent and is cached too.
    QPixmap pm(size * devicePixelRatio);
    pm.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pm);
        renderer.render(&painter);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pm);
    return pm;
}

QIcon icon(const QString& name)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QIcon result;
    for (int side : {16, 24, 32, 48, 64})
        result.addPixmap(pixmap(name, QSize(side, side)));
    cache.insert(name, result);
    return result;
}

}  // namespace vantor::icons
