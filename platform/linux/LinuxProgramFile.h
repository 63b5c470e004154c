#pragma once

#include "platform/ProgramFile.h"

// The running executable, as /proc/self/exe names it.
class LinuxProgramFile final : public IProgramFile {
public:
    QString fileName() const override;
    QString versionText() const override;
};
