/*
 * Calls mailcheck::check() and mailcheck::printable() directly, without any window. Tests that
 * need the real servers from WithMailServers call requireServers() and return early when skipped.
 * The other tests either fail before any connection is made or talk to a ScriptedPeer, a loopback
 * listener on its own thread that replays canned replies. Each check returns a Result whose steps,
 * summary and flags are compared with exact wording. The Options callbacks onStep and cancelled
 * let a test watch steps as they happen and stop a check.
 */
#include "mail/MailCheck.h"
#include "mail/MailServers.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

using mailcheck::Account;
using mailcheck::Protocol;
using mailcheck::Step;

namespace {

// The tests that check against the real servers call requireServers() first.
class MailCheckTest : public WithMailServers<::testing::Test> {
protected:
    // The port goes in as text, as a user would type it. The host defaults to localhost so that
    // the name-resolution step can be checked against 127.0.0.1.
    static Account account(Protocol protocol, const char* port, bool ssl, const char* host = "localhost")
    {
        return {protocol,
                host,
                std::to_string(servers->port(port)),
                ssl,
                servers->user().toStdString(),
                servers->password().toStdString()};
    }

    // One "[state] text" line per step, used both as a failure message and for substring searches
    // across all steps.
    static std::string allText(const mailcheck::Result& result)
    {
        std::string text;
        for (const Step& step : result.steps)
            text += "[" + std::to_string(step.state) + "] " + step.text + "\n";
        return text;
    }
};

TEST_F(MailCheckTest, ReportsEachStepAndWhatIsWaiting)
{
    requireServers();
    if (IsSkipped() || HasFatalFailure())
        return;
    const struct {
        Protocol protocol;
        const char* port;
        bool ssl;
        const char* summary;
        const char* login;
    } cases[] = {
        {Protocol::Pop3, "pop3", false, "3 messages waiting, ", "Login accepted: +OK Logged in."},
        {Protocol::Pop3, "pop3s", true, "3 messages waiting, ", "Login accepted: +OK Logged in."},
        {Protocol::Imap4, "imap", false, "3 messages in INBOX", "Login accepted: OK "},
        {Protocol::Imap4, "imaps", true, "3 messages in INBOX", "Login accepted: OK "},
        {Protocol::Smtp, "smtp", false, "ready to send mail",
         "AUTH offered (LOGIN PLAIN); login accepted: 235 2.7.0 Authentication successful"},
        {Protocol::Smtp, "smtps", true, "ready to send mail",
         "AUTH offered (LOGIN PLAIN); login accepted: 235 2.7.0 Authentication successful"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        std::vector<std::string> live;
        mailcheck::Options options;
        options.onStep = [&](const Step& step) { live.push_back(step.text); };
        const mailcheck::Result result = mailcheck::check(account(c.protocol, c.port, c.ssl), options);
        const std::string text = allText(result);
        EXPECT_TRUE(result.passed) << text;
        // rfind(prefix, 0) returns 0 only when the summary starts with the prefix; a summary such
        // as "3 messages waiting, 174 bytes" matches "3 messages waiting, ".
        EXPECT_EQ(result.summary.rfind(c.summary, 0), 0u) << text;
        ASSERT_EQ(live.size(), result.steps.size()) << "every step is reported as it happens";

        // In order: name, connection, TLS or its absence, greeting, login, what is waiting.
        ASSERT_GE(result.steps.size(), 6u) << text;
        EXPECT_EQ(result.steps[0].text, "Name resolved: localhost is 127.0.0.1");
        EXPECT_EQ(result.steps[1].text, "Connected to 127.0.0.1 port " + std::to_string(servers->port(c.port)));
        // With SSL the third step is the handshake and names the TLS version and the certificate
        // chain; without SSL the same step is a warning about the unencrypted connection.
        if (c.ssl) {
            EXPECT_EQ(result.steps[2].state, Step::Passed);
            EXPECT_NE(result.steps[2].text.find("TLS: TLSv1."), std::string::npos) << text;
            EXPECT_NE(result.steps[2].text.find("certificate CN=localhost, issued by CN=Telvara Test CA, trusted"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(result.steps[2].state, Step::Warning);
            EXPECT_NE(result.steps[2].text.find("unencrypted"), std::string::npos);
        }
        EXPECT_EQ(result.steps[3].text.rfind("Server greeting: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.login), std::string::npos) << text;
        // Only SMTP reports the EHLO answer, with the extensions the server announced.
        if (c.protocol == Protocol::Smtp) {
            EXPECT_NE(text.find("EHLO answer: localhost, SIZE 33554432, 8BITMIME"), std::string::npos) << text;
        }
    }
}

// Without TLS the result says that the credentials went in clear, and whether
// the server offered STARTTLS (Dovecot does, on its plain ports).
TEST_F(MailCheckTest, CredentialsInClearAndAnOfferOfStartTlsAreNamed)
{
    requireServers();
    if (IsSkipped() || HasFatalFailure())
        return;
    // A plain POP3 login passes but is flagged: the credentials went in clear, STARTTLS was
    // offered, and a step names 995 as the usual port with SSL.
    const mailcheck::Result plain = mailcheck::check(account(Protocol::Pop3, "pop3", false));
    EXPECT_TRUE(plain.passed);
    EXPECT_TRUE(plain.sentInClear);
    EXPECT_TRUE(plain.offeredStartTls);
    EXPECT_NE(allText(plain).find("with \"Use SSL\" the usual port is 995"), std::string::npos) << allText(plain);
    const mailcheck::Result imap = mailcheck::check(account(Protocol::Imap4, "imap", false));
    EXPECT_TRUE(imap.sentInClear && imap.offeredStartTls) << allText(imap);
    const mailcheck::Result tls = mailcheck::check(account(Protocol::Pop3, "pop3s", true));
    // Over TLS neither flag may be set.
    EXPECT_FALSE(tls.sentInClear || tls.offeredStartTls);

    // A line break or a NUL in the credentials never reaches the server.
    for (const std::string& bad : {std::string("u\r\nDELE 1"), std::string("u\n"), std::string("u\0x", 3)}) {
        Account injected = account(Protocol::Pop3, "pop3", false);
        injected.password = bad;
        const mailcheck::Result refused = mailcheck::check(injected);
        EXPECT_EQ(refused.summary, "The account or password holds a line break or a NUL character; remove it");
        // A single step means the check refused during validation, before any name lookup or
        // connection.
        EXPECT_EQ(refused.steps.size(), 1u) << allText(refused);
    }
}

TEST_F(MailCheckTest, FailuresSayWhatWentWrongInPlainWords)
{
    requireServers();
    if (IsSkipped() || HasFatalFailure())
        return;
    Account wrongPop = account(Protocol::Pop3, "pop3", false);
    wrongPop.password = "wrong";
    Account wrongImap = account(Protocol::Imap4, "imaps", true);
    wrongImap.password = "wrong";
    Account wrongSmtp = account(Protocol::Smtp, "smtp", false);
    wrongSmtp.password = "wrong";
    // Nothing listens on the "refused" port, so its number appears in the expected message.
    const std::string refusedPort = std::to_string(servers->port("refused"));

    const struct {
        const char* name;
        Account account;
        std::string failure;
    } cases[] = {
        {"wrong POP3 password", wrongPop, "Login refused: -ERR [AUTH] Authentication failed."},
        {"wrong IMAP password", wrongImap, "Login refused: NO [AUTHENTICATIONFAILED] Authentication failed."},
        {"wrong SMTP password", wrongSmtp, "Login refused: 535 5.7.8 Authentication credentials invalid"},
        {"nothing listens", account(Protocol::Pop3, "refused", false),
         "No connection to port " + refusedPort + ": Connection refused"},
        {"a silent server", account(Protocol::Imap4, "silent", false),
         "The server did not answer within 1 second"},
        {"a self-signed certificate", account(Protocol::Pop3, "selfsigned", true),
         "TLS: certificate CN=localhost, issued by CN=localhost, is not trusted: self-signed certificate"},
        {"another name", account(Protocol::Imap4, "imaps", true, "127.0.0.1"),
         "TLS: certificate CN=localhost, issued by CN=Telvara Test CA, is not valid for the name 127.0.0.1"},
        {"a hang-up", account(Protocol::Pop3, "hangup", false),
         "The server closed the connection in the middle of the dialogue (last reply: +OK POP3 ready)"},
        {"an unknown name", account(Protocol::Pop3, "pop3", false, "no-such-host.invalid"),
         "Name not resolved: no-such-host.invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mailcheck::Options options;
        // A one-second limit keeps the silent-server case short and matches the "within 1 second"
        // wording expected above.
        options.timeoutMs = 1000;
        const mailcheck::Result result = mailcheck::check(c.account, options);
        EXPECT_FALSE(result.passed);
        EXPECT_EQ(result.summary, c.failure) << allText(result);
        ASSERT_FALSE(result.steps.empty());
        // Every failure ends with a failed step whose text equals the summary.
        EXPECT_EQ(result.steps.back().state, Step::Failed);
        EXPECT_EQ(result.steps.back().text, c.failure);
    }
}

// Needs no servers: each case is refused during validation, with a single step.
TEST_F(MailCheckTest, BadSettingsAreRefusedBeforeAnyConnection)
{
    const struct {
        const char* server;
        const char* port;
        const char* user;
        const char* failure;
    } cases[] = {
        {"", "110", "tester", "No server name is given"},
        {"mail.example.com/../x", "110", "tester", "\"mail.example.com/../x\" is not a server name"},
        {"evil@mail.example.com", "110", "tester", "\"evil@mail.example.com\" is not a server name"},
        {"line\r\nbreak", "110", "tester", "\"line\xEF\xBF\xBD\xEF\xBF\xBD" "break\" is not a server name"},
        {"localhost", "99999", "tester", "The port \"99999\" is not a number from 1 to 65535"},
        {"localhost", "0", "tester", "The port \"0\" is not a number from 1 to 65535"},
        {"localhost", "11O", "tester", "The port \"11O\" is not a number from 1 to 65535"},
        {"localhost", "110", "", "No account is given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const mailcheck::Result result = mailcheck::check({Protocol::Pop3, c.server, c.port, false, c.user, "pw"});
        EXPECT_FALSE(result.passed);
        EXPECT_EQ(result.summary, c.failure);
        EXPECT_EQ(result.steps.size(), 1u);
    }
}

TEST_F(MailCheckTest, ThePasswordNeverAppearsInWhatIsReported)
{
    requireServers();
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string password = servers->password().toStdString();
    const std::string user = servers->user().toStdString();
    // SASL PLAIN carries both, base64-encoded.
    const std::string plain = QByteArray(("\0" + user + "\0" + password).c_str(), int(user.size() + password.size() + 2))
                                  .toBase64()
                                  .toStdString();
    // Each protocol is tried with the right password and with a wrong one, on plain ports where
    // the credentials travel in clear.
    for (auto [protocol, port] : {std::pair{Protocol::Pop3, "pop3"}, {Protocol::Imap4, "imap"}, {Protocol::Smtp, "smtp"}}) {
        for (const std::string& typed : {password, std::string("wrong-password")}) {
            Account a = account(protocol, port, false);
            a.password = typed;
            const std::string text = allText(mailcheck::check(a));
            EXPECT_EQ(text.find(typed), std::string::npos) << text;
            EXPECT_EQ(text.find(plain), std::string::npos) << text;
            // The typed password encoded on its own in base64 must not appear either.
            EXPECT_EQ(text.find(QByteArray::fromStdString(typed).toBase64().toStdString()), std::string::npos) << text;
        }
    }
}

TEST_F(MailCheckTest, CancelEndsAWaitAtOnce)
{
    requireServers();
    if (IsSkipped() || HasFatalFailure())
        return;
    // onStep sets this as soon as the connection step is reported, so the wait for the silent
    // server's greeting must end well before the 15-second timeout, within 5 seconds.
    std::atomic<bool> cancel = false;
    mailcheck::Options options;
    options.timeoutMs = 15000;
    options.cancelled = [&] { return cancel.load(); };
    options.onStep = [&](const Step& step) {
        if (step.text.rfind("Connected", 0) == 0)
            cancel = true;
    };
    QElapsedTimer took;
    took.start();
    const mailcheck::Result result = mailcheck::check(account(Protocol::Pop3, "silent", false), options);
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(result.summary, "Cancelled");
}

// A peer that greets with its first reply and answers each line it receives
// with the next one, then listens until the check hangs up.
class ScriptedPeer {
public:
    // Binds loopback port 0 so the system picks a free port, which getsockname() then reads back.
    // serve() runs on its own thread and handles a single connection.
    explicit ScriptedPeer(std::vector<std::string> replies) : m_replies(std::move(replies))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no listening socket";
        // If binding failed the test is already marked failed; the port read back is then not
        // meaningful.
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting the listener down lets a pending accept() return when no client ever connected, so
    // join() does not block. Once a client is served, join() waits until that client closes.
    ~ScriptedPeer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    std::string port() const { return std::to_string(m_port); }

private:
    void serve()
    {
        const int peer = ::accept(m_listener, nullptr, nullptr);
        if (peer < 0)
            return;
        size_t next = 0;
        // Sends the next scripted reply while any remain; after that, lines are read and left
        // unanswered. MSG_NOSIGNAL keeps a client that has closed from raising SIGPIPE.
        auto send = [&] {
            if (next < m_replies.size()) {
                const std::string& reply = m_replies[next++];
                (void)!::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        };
        // The first reply is the greeting, sent before anything is read.
        send();
        char buffer[4096];
        ssize_t n = 0;
        // One reply per newline received, so a command split across reads is answered once, and
        // several commands in one read each get a reply. The loop ends when the client closes.
        while ((n = ::recv(peer, buffer, sizeof buffer, 0)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] == '\n')
                    send();
        ::close(peer);
    }

    // Replayed in order: index 0 as the greeting, then one per line received.
    std::vector<std::string> m_replies;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// What a hostile or broken server sends is bounded and range-checked.
TEST_F(MailCheckTest, AnswersThatAreNoMailServersEndTheCheckCleanly)
{
    // 50001 lines of 11 bytes, about 550 KB in one send, far more than any single answer should
    // need.
    const std::string manyLines = [] {
        std::string text = "+OK hello\r\n";
        for (int i = 0; i < 50000; ++i)
            text += "+OK again\r\n";
        return text;
    }();
    const struct {
        const char* name;
        std::vector<std::string> script;
        const char* failure;
    } cases[] = {
        {"a greeting of 4 MiB without a line end", {"+OK " + std::string(4 << 20, 'x')},
         "The server's answer is too long for POP3: Too large response headers"},
        {"a flood of lines", {manyLines}, "The server's answer is too long for POP3: Too large response headers"},
        {"a count beyond any number",
         {"+OK ready\r\n", "-ERR no CAPA\r\n", "+OK\r\n", "+OK\r\n", "+OK 99999999999999999999999 1\r\n"},
         "STAT gave no count: +OK 99999999999999999999999 1"},
        {"a negative count", {"+OK ready\r\n", "-ERR no CAPA\r\n", "+OK\r\n", "+OK\r\n", "+OK -3 1\r\n"},
         "STAT gave no count: +OK -3 1"},
        {"escape sequences and a NUL",
         {"+OK ready\r\n", "-ERR no CAPA\r\n", "+OK\r\n", std::string("-ERR \x1b[2J\0gone\r\n", 17)},
         "Login refused: -ERR \xEF\xBF\xBD[2J\xEF\xBF\xBDgone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.script);
        mailcheck::Options options;
        options.timeoutMs = 3000;
        const mailcheck::Result result = mailcheck::check({Protocol::Pop3, "127.0.0.1", peer.port(), false, "u", "p"}, options);
        EXPECT_FALSE(result.passed);
        // The summary only has to start with the failure text, since details may follow it.
        EXPECT_EQ(result.summary.rfind(c.failure, 0), 0u) << result.summary;
        // However large the reply, every step text stays within 400 bytes.
        for (const Step& step : result.steps)
            EXPECT_LE(step.text.size(), 400u);
    }
}

TEST_F(MailCheckTest, ServerTextIsOneSafeLine)
{
    // printable() writes this three-byte sequence in place of anything it will not show.
    const std::string placeholder = "\xEF\xBF\xBD";
    // Line breaks, tab, DEL and C1 controls, raw or encoded, each become the placeholder, and so
    // do the special characters of the fourth case. Well-formed accented letters, the euro sign
    // and a four-byte character pass unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"+OK ready\r\nINJECTED line\x1b[31m", "+OK ready" + placeholder + placeholder + "INJECTED line" + placeholder + "[31m"},
        {"bell\x07 tab\t del\x7f", "bell" + placeholder + " tab" + placeholder + " del" + placeholder},
        {"C1 \xc2\x9b and raw \x9b", "C1 " + placeholder + " and raw " + placeholder},
        {"\xe2\x80\xae" "evil\xe2\x81\xa6" "x\xe2\x81\xa9", placeholder + "evil" + placeholder + "x" + placeholder},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x93\xa7", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x93\xa7"},
        {"cut \xe2\x82", "cut " + placeholder + placeholder},
        {"overlong \xc0\xaf", "overlong " + placeholder + placeholder},
    };
    for (const auto& [foreign, shown] : cases)
        EXPECT_EQ(mailcheck::printable(foreign), shown) << foreign;
    const std::string flood(5000, 'x');
    // Text longer than 300 bytes keeps its first 300 and gets "..." appended: 5000 bytes become
    // 303.
    EXPECT_EQ(mailcheck::printable(flood), std::string(300, 'x') + "...");
}

} // namespace
