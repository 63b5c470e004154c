#pragma once

#include <QList>
#include <QPixmap>

// Where each of the window's 16 by 16 status images stands in the list.
enum TickImage : int {
    TickBlank = 0,
    TickPassed = 1,  // a green tick: passed, connected
    TickFailed = 2,  // a red cross: failed
};

// The window's status images, in TickImage order.
QList<QPixmap> makeTickImages();
