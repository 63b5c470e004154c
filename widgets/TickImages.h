#pragma once

#include <QList>
#include <QPixmap>

// The window's 16 by 16 status images: 0 blank, 1 a green tick (passed,
// connected), 2 a red cross (failed).
QList<QPixmap> makeTickImages();
