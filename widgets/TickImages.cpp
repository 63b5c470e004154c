/*
 * Draws the window's three 16 by 16 status images in list order: a transparent blank, a green tick
 * and a red cross, the last two antialiased with a 2.5-wide round pen.
 */
#include "widgets/TickImages.h"

#include <QPainter>
#include <QPainterPath>

QList<QPixmap> makeTickImages()
{
    QList<QPixmap> images;
    for (int i = 0; i < 3; ++i) {
        QPixmap image(16, 16);
        image.fill(Qt::transparent);
        // Index 0 gets no painter, so it stays the transparent fill.
        if (i > 0) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(i == 1 ? QColor(0, 150, 0) : QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            if (i == 1) {
                QPainterPath tick;
                tick.moveTo(3, 8.5);
                tick.lineTo(6.5, 12);
                tick.lineTo(13, 4);
                painter.drawPath(tick);
            } else {
                painter.drawLine(QPointF(4, 4), QPointF(12, 12));
                painter.drawLine(QPointF(12, 4), QPointF(4, 12));
            }
        }
        images << image;
    }
    return images;
}
