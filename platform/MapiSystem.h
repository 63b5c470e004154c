#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the MAPI binding asks of the system to find the MAPI library.
class IMapiSystem {
public:
    virtual ~IMapiSystem() = default;
    struct Version {
        int major = 0;
        int minor = 0;
    };
    virtual Version platformVersion() const = 0;
    // A string value under HKEY_LOCAL_MACHINE, read into a buffer of bufferSize
    // bytes (terminating zero included); nothing when the key or value is
    // missing or does not fit.
    virtual std::optional<QByteArray> machineRegistryString(const QString& key, const QString& value,
                                                            int bufferSize) const = 0;
    // An integer of the Windows profile file (win.ini), or the default.
    virtual int profileInt(const QString& section, const QString& key, int defaultValue) const = 0;
    // The "FileVersion" text of a library's version resource; empty when it has none.
    virtual QString libraryFileVersion(const QString& path) const = 0;
};
