/*
 * Checks parseSshTarget against a table of --host texts: each accepted text must give the expected
 * ssh destination, port and bare server name, and each refused text must give no target and a
 * non-empty reason.
 */
#include "platform/linux/SshConnection.h"

#include <gtest/gtest.h>

namespace {

// --host as ssh will get it: one argument, never one that ssh could read as an option.
TEST(SshTargetTest, ReadsUserServerAndPortAndRefusesWhatCouldBeAnOption)
{
    // One --host text and what it must parse to; when destination is null the text must be
    // refused, and port and server go unchecked.
    struct Case {
        const char* text;
        const char* destination;  // null: refused
        // Zero where the text names no port, as for "server" and the unbracketed "fe80::1".
        int port;
        const char* server;
    };
    const Case cases[] = {
        {"server", "server", 0, "server"},
        {"alice@server.example:2222", "alice@server.example", 2222, "server.example"},
        {"[::1]:22", "::1", 22, "::1"},
        {"bob@[fe80::1]", "bob@fe80::1", 0, "fe80::1"},
        {"fe80::1", "fe80::1", 0, "fe80::1"},  // an address without brackets has no port
        {"-oProxyCommand=touch /tmp/x", nullptr, 0, nullptr},
        {"alice@-oProxyCommand=x", nullptr, 0, nullptr},
        {"-alice@server", nullptr, 0, nullptr},
        {"server -p 2", nullptr, 0, nullptr},
        {"server\tname", nullptr, 0, nullptr},
        {"server\x1b[2J", nullptr, 0, nullptr},
        {"server\xe2\x80\xae", nullptr, 0, nullptr},  // a right-to-left override
        {"@server", nullptr, 0, nullptr},
        {"server:", nullptr, 0, nullptr},
        {"server:0", nullptr, 0, nullptr},
        {"server:65536", nullptr, 0, nullptr},
        {"server:+22", nullptr, 0, nullptr},
        {"server:ssh", nullptr, 0, nullptr},
        {"[::1", nullptr, 0, nullptr},
        {"", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString why;
        const auto target = parseSshTarget(QString::fromUtf8(c.text), &why);
        if (!c.destination) {
            EXPECT_FALSE(target);
            // A refusal must also say why, so the message for a bad --host is never blank.
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        // ASSERT rather than EXPECT because the checks below dereference target; the reason is
        // printed if it was refused.
        ASSERT_TRUE(target) << why.toStdString();
        EXPECT_EQ(target->destination, QLatin1String(c.destination));
        EXPECT_EQ(target->port, c.port);
        EXPECT_EQ(target->server, QLatin1String(c.server));
    }
}

} // namespace
