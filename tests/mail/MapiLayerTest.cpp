/*
 * Tests the ExtendedMAPI binding against the scripted fake provider library, with FakeMapiSystem
 * standing in for the registry, file versions and library loading. Each test scripts the provider
 * through the fixture's FakeMapiProvider, calls the binding, then checks return codes and the
 * provider's call counts. The fixture points the binding at the fake system before each test and
 * detaches it afterwards. It also checks that every interface the provider handed out was
 * released.
 */
#include "mail/ExtendedMAPI.h"
#include "mail/FakeMapiProvider.h"
#include "mail/MapiErrors.h"

#include <gtest/gtest.h>

using namespace Mapi;

namespace {

class MapiLayerTest : public ::testing::Test {
protected:
    FakeMapiSystem system;
    FakeMapiProvider provider{QStringLiteral(FAKE_MAPI)};

    // The provider's script and counts are reset, and the fake library is installed, before
    // relocate(). Each test therefore starts from a binding that has not loaded anything yet.
    void SetUp() override
    {
        provider.reset();
        system.install(QStringLiteral(FAKE_MAPI));
        ExtendedMAPI::setSystem(&system);
        ExtendedMAPI::relocate();
    }
    // The provider's live count goes up for each interface it creates and down when one is
    // released, so a non-zero value means a Ref or a release was missed.
    void TearDown() override
    {
        EXPECT_EQ(provider.live(), 0) << "an interface was not released";
        ExtendedMAPI::setSystem(nullptr);
        ExtendedMAPI::relocate();
    }
};

TEST_F(MapiLayerTest, ErrorNamesInTableOrder)
{
    // Codes absent from the table come back as "$" and eight upper-case hex digits, so 0x7 gives
    // "$00000007" and 0x1234ABCD gives "$1234ABCD".
    EXPECT_EQ(mapiErrorCount(), 112);
    const std::pair<quint32, const char*> cases[] = {
        {0x80040111, "MAPI_E_LOGON_FAILED"}, {1, "MAPI_USER_ABORT"}, {3, "MAPI_E_LOGON_FAILURE"},
        {0xB, "MAPI_E_ATTACHMENT_NOT_FOUND"}, {0x10, "MAPI_E_NO_MESSAGES"}, {0x15, "MAPI_E_AMBIGUOUS_RECIPIENT"},
        {0x8007000E, "MAPI_E_NOT_ENOUGH_MEMORY"}, {0x80070057, "MAPI_E_INVALID_PARAMETER"},
        {0x80004002, "MAPI_E_INTERFACE_NOT_SUPPORTED"}, {0x14, "MAPI_E_TYPE_NOT_SUPPORTED"}, {0, "SUCCESS_SUCCESS"},
        {0x8004011C, "MAPI_E_UNCONFIGURED"}, {0x800B0006, "EDK_E_PARSE"}, {0x1234ABCD, "$1234ABCD"}, {0x7, "$00000007"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(LookupCodeName(QStringLiteral("MAPIErrors"), HRESULT(code)), QLatin1String(name)) << std::hex << code;
    // A table name other than "MAPIErrors" finds nothing and yields an empty string.
    EXPECT_EQ(LookupCodeName(QStringLiteral("Other"), 0), QString());
}

TEST_F(MapiLayerTest, LocatesTheLibraryThroughTheRegistry)
{
    MAPIINIT_0 init{0, 0};
    EXPECT_EQ(ExtendedMAPI::MAPIInitialize(&init), S_OK);
    EXPECT_TRUE(ExtendedMAPI::libraryLoaded());
    EXPECT_EQ(ExtendedMAPI::mapiDllPath(), QStringLiteral(FAKE_MAPI));
    EXPECT_EQ(provider.count("init"), 1);
}

TEST_F(MapiLayerTest, NoMapiMeansEveryCallFails)
{
    // Each registry value of MAPIX other than exactly "1" (absent, "0", "11" or "1x") must count
    // as MAPI not being installed.
    const std::pair<const char*, QByteArray> mapix[] = {{"missing", QByteArray()}, {"0", "0"}, {"longer", "11"}, {"one and more", "1x"}};
    for (const auto& [name, value] : mapix) {
        SCOPED_TRACE(name);
        // Relocating on every pass makes the binding read the registry value set just below, not
        // the one from the previous pass.
        ExtendedMAPI::relocate();
        const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Windows Messaging Subsystem\\MAPIX");
        if (value.isNull())
            system.registry.remove(key);
        else
            system.registry[key] = value;
        MAPIINIT_0 init{0, 0};
        EXPECT_EQ(ExtendedMAPI::MAPIInitialize(&init), MAPI_E_CALL_FAILED);
        Ref<IProfAdmin> admin;
        EXPECT_EQ(ExtendedMAPI::MAPIAdminProfiles(0, admin.out()), MAPI_E_CALL_FAILED);
        EXPECT_FALSE(admin);
        ExtendedMAPI::MAPIUninitialize();  // does nothing
        EXPECT_FALSE(ExtendedMAPI::libraryLoaded());
    }
    // The library is never loaded on any pass, so the provider saw neither an init nor an uninit
    // call.
    EXPECT_EQ(provider.count("init"), 0);
    EXPECT_EQ(provider.count("uninit"), 0);

    // Older platforms ask the "Mail" profile entry instead.
    ExtendedMAPI::relocate();
    // On version 3.51 the MAPIX registry entry is still absent from the last pass, yet
    // initialisation succeeds through the mail profile setting.
    system.version = {3, 51};
    system.mailProfileMapix = 1;
    MAPIINIT_0 init{0, 0};
    EXPECT_EQ(ExtendedMAPI::MAPIInitialize(&init), S_OK);
}

TEST_F(MapiLayerTest, WithoutDllPathExTheDefaultLibraryIsTried)
{
    // Without this value the binding falls back to MAPI32.DLL. The fake system does not hold that
    // library, so the call fails.
    system.registry.remove(QStringLiteral("SOFTWARE\\Clients\\Mail\\Microsoft Outlook\\DLLPathEx"));
    MAPIINIT_0 init{0, 0};
    EXPECT_EQ(ExtendedMAPI::MAPIInitialize(&init), MAPI_E_CALL_FAILED);
    EXPECT_EQ(ExtendedMAPI::mapiDllPath(), QStringLiteral("MAPI32.DLL"));
}

TEST_F(MapiLayerTest, AMissingEntryPointFailsAlone)
{
    system.install(QStringLiteral(FAKE_MAPI_NO_ADMIN));
    // The second build is a separate library with its own state, so it gets its own handle and
    // reset. The fixture's provider still checks the live count of the first one.
    FakeMapiProvider other{QStringLiteral(FAKE_MAPI_NO_ADMIN)};
    other.reset();
    MAPIINIT_0 init{0, 0};
    EXPECT_EQ(ExtendedMAPI::MAPIInitialize(&init), S_OK);
    Ref<IProfAdmin> admin;
    EXPECT_EQ(ExtendedMAPI::MAPIAdminProfiles(0, admin.out()), MAPI_E_CALL_FAILED);
}

TEST_F(MapiLayerTest, ErrorTextFormats)
{
    // With no object to ask, the text falls back to the code's table name.
    const QString noObject = ExtendedMAPI::GetMapiErrorText(static_cast<IMAPITable*>(nullptr), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(noObject, QStringLiteral("MAPI:\r\nMAPI_E_LOGON_FAILED\r\nError Code: $80040111"));

    Ref<IProfAdmin> admin;
    ASSERT_EQ(ExtendedMAPI::MAPIAdminProfiles(0, admin.out()), S_OK);
    struct Case {
        const char *text, *component;
        bool throws;
        QString expected;
    };
    // A component adds a "Component:" line, and text without one leaves an empty line in its
    // place. No text, or a GetLastError that throws, falls back to the code's name.
    const Case cases[] = {
        {"Logon failed", "Exchange Provider", false,
         QStringLiteral("MAPI:\r\nLogon failed\r\nComponent: Exchange Provider\r\nError Code: $80040111")},
        {"Logon failed", nullptr, false, QStringLiteral("MAPI:\r\nLogon failed\r\n\r\nError Code: $80040111")},
        {nullptr, nullptr, false, QStringLiteral("MAPI:\r\nMAPI_E_LOGON_FAILED\r\nError Code: $80040111")},
        {"ignored", nullptr, true, QStringLiteral("MAPI:\r\nMAPI_E_LOGON_FAILED\r\nError Code: $80040111")},
    };
    for (const Case& c : cases) {
        provider.setLastError(c.text, c.component, c.throws);
        EXPECT_EQ(ExtendedMAPI::GetMapiErrorText(admin.get(), MAPI_E_LOGON_FAILED).toStdString(), c.expected.toStdString());
    }
    // Only the first two cases produce a record to free: empty text yields none, and the throwing
    // case returns before creating one.
    EXPECT_EQ(provider.count("freebuffer"), 2);  // every record is freed
}

TEST_F(MapiLayerTest, PrivateStoreOnlineByVersion)
{
    provider.addProfile("Ops");
    // A file version of major.minor 12.0 or higher adds MDB_ONLINE. A lone "12", an empty version
    // or 1.0 does not. MDB_NO_DIALOG is added only when dialogs are not allowed.
    const std::tuple<const char*, bool, ULONG> cases[] = {
        {"12.0.6777.5000", false, MAPI_BEST_ACCESS | MDB_NO_DIALOG | MDB_ONLINE},
        {"1.0.2536.0", false, MAPI_BEST_ACCESS | MDB_NO_DIALOG},
        {"", false, MAPI_BEST_ACCESS | MDB_NO_DIALOG},
        {"12", false, MAPI_BEST_ACCESS | MDB_NO_DIALOG},
        {"12.0", true, MAPI_BEST_ACCESS | MDB_ONLINE},
    };
    for (const auto& [version, allowDialog, flags] : cases) {
        SCOPED_TRACE(version);
        system.fileVersion = QLatin1String(version);
        // The session is declared inside the loop, so each pass logs on afresh and releases its
        // session before the next.
        Ref<IMAPISession> session;
        ASSERT_EQ(ExtendedMAPI::MAPILogonEx(0, "Ops", nullptr, 0, session.out()), S_OK);
        Ref<IMsgStore> store;
        EXPECT_EQ(ExtendedMAPI::OpenPrivateStore(session.get(), store, allowDialog), S_OK);
        EXPECT_TRUE(store);
        EXPECT_EQ(provider.lastOpenFlags(), flags);
    }
}

TEST_F(MapiLayerTest, PrivateStoreRetriesWithoutOnlineAndFindsNoneWithoutExchange)
{
    provider.addProfile("Ops");
    Ref<IMAPISession> session;
    ASSERT_EQ(ExtendedMAPI::MAPILogonEx(0, "Ops", nullptr, 0, session.out()), S_OK);
    // The store now rejects MDB_ONLINE. The first open fails, and the binding opens again without
    // it, hence two opens and flags without MDB_ONLINE.
    provider.setStore(true, true);
    Ref<IMsgStore> store;
    EXPECT_EQ(ExtendedMAPI::OpenPrivateStore(session.get(), store, false), S_OK);
    EXPECT_EQ(provider.count("openstore"), 2);
    EXPECT_EQ(provider.lastOpenFlags(), MAPI_BEST_ACCESS | MDB_NO_DIALOG);

    provider.setStore(false, false);
    EXPECT_EQ(ExtendedMAPI::OpenPrivateStore(session.get(), store, false), EDK_E_NOT_FOUND);
    EXPECT_FALSE(store);
    // Each of the two OpenPrivateStore calls frees one row set, including the empty one found
    // without an Exchange store.
    EXPECT_EQ(provider.count("freerows"), 2);
}

} // namespace
