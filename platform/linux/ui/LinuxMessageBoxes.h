#pragma once

#include "platform/MessageBoxes.h"

class QWidget;

// Message boxes as QMessageBox, modal over the active window.
class LinuxMessageBoxes final : public IMessageBoxSeam {
public:
    BoxAnswer show(const MessageBox& box) override;
};
