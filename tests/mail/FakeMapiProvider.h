/*
 * Gives the mail tests control over MAPI. FakeMapiSystem answers platform queries (version,
 * machine registry strings, profile integers, library file version) from plain fields.
 * FakeMapiProvider loads the fake provider library and calls its exported FakeMapi_ functions by
 * name, to script results and to read counters. A test calls install() with the provider's path,
 * so the registry names the same library the provider object loaded.
 */
#pragma once

#include "mail/MapiDefs.h"
#include "platform/MapiSystem.h"

#include <QLibrary>
#include <QMap>

// The registry and version resources of a machine where MAPI is installed
// and DLLPathEx names the fake provider library.
class FakeMapiSystem : public IMapiSystem {
public:
    Version version{10, 0};
    // Keys are the registry key and the value name joined by a backslash, as both install() and
    // machineRegistryString() build them.
    QMap<QString, QByteArray> registry;  // "key\\value" -> text
    int mailProfileMapix = 0;
    QString fileVersion = QStringLiteral("12.0.6777.5000");

    Version platformVersion() const override { return version; }
    std::optional<QByteArray> machineRegistryString(const QString& key, const QString& value, int bufferSize) const override
    {
        const auto it = registry.constFind(key + QLatin1Char('\\') + value);
        // A string that needs more than bufferSize bytes, counting a terminator, counts as absent:
        // with bufferSize 10 a 9-byte string is returned and a 10-byte one is not.
        if (it == registry.constEnd() || it->size() + 1 > bufferSize)
            return std::nullopt;
        return *it;
    }
    int profileInt(const QString& section, const QString& key, int defaultValue) const override
    {
        // Only the Mail section's MAPIX entry is faked; every other lookup gets the caller's
        // default.
        return section == QLatin1String("Mail") && key == QLatin1String("MAPIX") ? mailProfileMapix : defaultValue;
    }
    QString libraryFileVersion(const QString&) const override { return fileVersion; }

    // MAPI installed, with its library at path.
    void install(const QString& path)
    {
        registry[QStringLiteral("SOFTWARE\\Microsoft\\Windows Messaging Subsystem\\MAPIX")] = "1";
        registry[QStringLiteral("SOFTWARE\\Clients\\Mail\\Microsoft Outlook\\DLLPathEx")] = path.toLocal8Bit();
    }
};

// The test's handle on the fake provider's script and counters.
class FakeMapiProvider {
public:
    explicit FakeMapiProvider(const QString& path) : m_library(path) { m_library.load(); }

    // Resolves an export by name and casts it to F. The caller must give the export's exact
    // signature, because the cast accepts any function type.
    template <class F>
    F fn(const char* name) { return reinterpret_cast<F>(m_library.resolve(name)); }

    void reset() { fn<void (*)()>("FakeMapi_Reset")(); }
    void setInitResult(Mapi::HRESULT r) { fn<void (*)(Mapi::HRESULT)>("FakeMapi_SetInitResult")(r); }
    void addProfile(const char* name) { fn<void (*)(const char*)>("FakeMapi_AddProfile")(name); }
    // The exports take int, so the bool arrives as 0 or 1; setStore and setLastError do the same.
    void rowsCarryNames(bool carry) { fn<void (*)(int)>("FakeMapi_RowsCarryNames")(carry); }
    void setLogonResult(const char* profile, Mapi::HRESULT r) { fn<void (*)(const char*, Mapi::HRESULT)>("FakeMapi_SetLogonResult")(profile, r); }
    void setDialog(Mapi::HRESULT r, const char* creates) { fn<void (*)(Mapi::HRESULT, const char*)>("FakeMapi_SetDialog")(r, creates); }
    void setStore(bool exchange, bool rejectOnline) { fn<void (*)(int, int)>("FakeMapi_SetStore")(exchange, rejectOnline); }
    void setLastError(const char* text, const char* component, bool throws)
    {
        fn<void (*)(const char*, const char*, int)>("FakeMapi_SetLastError")(text, component, throws);
    }
    // The number of provider interfaces still held; MailPageTest's TearDown expects zero once the
    // window is gone.
    int live() { return fn<int (*)()>("FakeMapi_Live")(); }
    int count(const char* what) { return fn<int (*)(const char*)>("FakeMapi_Count")(what); }
    Mapi::ULONG lastOpenFlags() { return fn<Mapi::ULONG (*)()>("FakeMapi_LastOpenFlags")(); }

private:
    QLibrary m_library;
};
