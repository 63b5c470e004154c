#pragma once

#include "platform/MapiSystem.h"

// Linux has no registry, no profile file and no MAPI: the binding finds no library.
class LinuxMapiSystem final : public IMapiSystem {
public:
    Version platformVersion() const override { return {6, 0}; }
    std::optional<QByteArray> machineRegistryString(const QString&, const QString&, int) const override { return {}; }
    int profileInt(const QString&, const QString&, int defaultValue) const override { return defaultValue; }
    QString libraryFileVersion(const QString&) const override { return {}; }
};
