#include "widgets/HandlerGuard.h"

#include <QDebug>
#include <stdexcept>

void reportUncaught(MessageBoxes& boxes, std::exception_ptr error) noexcept
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    try {
        boxes.applicationError(text);
    } catch (...) {
        // Showing the report failed too; there is nobody left to tell but the console.
        qCritical().noquote() << text;
    }
}
