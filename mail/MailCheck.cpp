/*
 * Checks one mail account (POP3, IMAP4 or SMTP) by logging in through libcurl and reports each
 * stage as a Step. Session::run validates the account, builds the URL and sets up curl, then runs
 * a single curl_easy_perform. During that transfer onDebug reads curl's notes and the protocol
 * lines to report name resolution, connection, greeting and login. The OpenSSL callbacks, which
 * find the session through the thread-local t_session, record the certificate and TLS version.
 * Afterwards finish maps curl's result code to a message for the stage that failed, or reads the
 * message count from the final answer. Every text that comes from the server passes through
 * printable and asText before it is shown.
 */
#include "mail/MailCheck.h"

#include "mail/MailPorts.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace mailcheck {

namespace {

// printable cuts server text to this many bytes and appends "..." when it cuts.
constexpr size_t kMaxServerText = 300;
// onBody keeps at most this many body bytes; the rest is accepted and dropped.
constexpr size_t kMaxBody = 64 * 1024;

// What distinguishes each protocol for one check: the URL scheme, the single command sent after
// login, and whether commands carry a tag.
struct Peer {
    std::string scheme;
    std::string command;  // what is asked once logged in
    bool tagged = false;  // IMAP puts a tag before each command

    // Whether a line on its way out is that command: the login is then done.
    bool isCommand(const std::string& line) const
    {
        // Tagged, the command must follow a space, as in "A003 STATUS INBOX (MESSAGES)"; untagged,
        // it must open the line, as in "STAT".
        const auto at = line.find(command);
        return at != std::string::npos && (tagged ? at > 0 && line[at - 1] == ' ' : at == 0);
    }
};

// The command becomes curl's custom request; seeing it go out is how onDebug knows the login has
// finished.
Peer peerFor(const Account& a)
{
    switch (a.protocol) {
    case Protocol::Pop3: return {a.ssl ? "pop3s" : "pop3", "STAT", false};
    case Protocol::Imap4: return {a.ssl ? "imaps" : "imap", "STATUS INBOX (MESSAGES)", true};
    case Protocol::Smtp: return {a.ssl ? "smtps" : "smtp", "NOOP", false};
    }
    return {};
}

// The port used when none is typed, also quoted in the warning about a plain connection.
const char* usualPort(const Account& a)
{
    switch (a.protocol) {
    case Protocol::Pop3: return mailports::Pop3.of(a.ssl);
    case Protocol::Imap4: return mailports::Imap4.of(a.ssl);
    case Protocol::Smtp: return mailports::Smtp.of(a.ssl);
    }
    return "";
}

// A name for a URL's host: anything that could end or bend the URL is refused.
std::optional<std::string> hostPart(const std::string& server)
{
    // 253 is the longest DNS name. Control characters, space, DEL and the characters that start a
    // path, user part, query, fragment or escape are refused.
    if (server.empty() || server.size() > 253)
        return std::nullopt;
    for (unsigned char c : server)
        if (c <= ' ' || c == 0x7F || std::strchr("/\\@?#%", c))
            return std::nullopt;
    // A colon without a leading bracket is taken as an IPv6 address and bracketed, e.g. "::1"
    // becomes "[::1]"; "[::1]" passes unchanged.
    if (server.find(':') != std::string::npos && server.front() != '[')
        return '[' + server + ']';  // an IPv6 address
    return server;
}

std::optional<std::string> portPart(const std::string& typed, const char* usual)
{
    const std::string port = typed.empty() ? usual : typed;
    // At most five digits, checked before stol so it cannot overflow. "0995" becomes "995"; "0"
    // and "70000" fail the range check.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long value = std::stol(port);
    if (value < 1 || value > 65535)
        return std::nullopt;
    return std::to_string(value);
}

// A count a server sent: digits only, within range; the end of it, or null.
const char* number(const char* text, unsigned long long* value)
{
    const char* end = text + std::strlen(text);
    // from_chars rejects a sign or a leading space and reports values beyond unsigned long long as
    // an error. Callers check the character at the returned end.
    const auto [stop, error] = std::from_chars(text, end, *value);
    return error == std::errc() ? stop : nullptr;
}

std::string withoutTag(const std::string& reply)
{
    // IMAP's tagged replies ("A002 OK Logged in") read better without the tag.
    const auto space = reply.find(' ');
    // Only a reply opening with "A" and a digit and holding a space loses its first word; "+OK
    // ..." and "* ..." stay whole.
    if (space != std::string::npos && reply.size() > 1 && reply[0] == 'A' && std::isdigit((unsigned char)reply[1]))
        return reply.substr(space + 1);
    return reply;
}

std::string nameText(X509_NAME* name)
{
    if (!name)
        return "(none)";
    // The name is printed in RFC 2253 form into a memory BIO, then passed through printable.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // A negative size from BIO_get_mem_data is treated as empty.
    return printable(std::string(data, size_t(std::max(0L, size))));
}

// What the TLS handshake showed, recorded by OpenSSL's callbacks.
struct TlsFacts {
    // The defaults stay when the handshake never reaches these callbacks.
    std::string protocol = "TLS";
    std::string subject = "(not shown)";
    std::string issuer = "(not shown)";
    std::string chainError;  // empty when the chain is trusted
};

class Session;
// OpenSSL's verify and info callbacks carry no pointer to the session, so run() points this at the
// session on its own thread for the transfer.
thread_local Session* t_session = nullptr;

// One check: each curl callback gets the session as its user pointer, and finish turns the state
// they gathered into the Result.
class Session {
public:
    Session(const Account& account, const Options& options) : m_account(account), m_options(options) {}

    Result run();

private:
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static CURLcode onSslContext(CURL*, void* context, void*);
    static int onVerify(int preverified, X509_STORE_CTX* store);
    static void onTlsInfo(const SSL* ssl, int where, int);

    // The step is stored first, so onStep receives the stored element.
    void step(Step::State state, const std::string& text)
    {
        m_result.steps.push_back({state, text});
        if (m_options.onStep)
            m_options.onStep(m_result.steps.back());
    }
    // Records the failure as the last step and the summary, and returns a copy of everything
    // gathered so far.
    Result fail(const std::string& text)
    {
        step(Step::Failed, text);
        m_result.summary = text;
        return m_result;
    }

    void serverLine(const std::string& line);
    // `address` as curl tries it, or empty to ask curl which one it used.
    void reportResolved(std::string address = {});
    void reportConnected();
    void reportTls();  // once, with the greeting
    void reportEhlo(std::string* auth);
    void reportLogin();
    Result finish(CURLcode code, const char* error);
    std::string lastReply() const { return m_replies.empty() ? std::string("no reply") : m_replies.back(); }

    // Held by reference: the account and options must outlive the session, which check()
    // guarantees by running a temporary.
    const Account& m_account;
    const Options& m_options;
    Result m_result;
    CURL* m_curl = nullptr;
    std::string m_port;
    Peer m_peer;
    std::vector<std::string> m_replies;
    std::string m_pending;  // a server line not yet ended
    std::string m_body;
    TlsFacts m_tls;
    // Index in m_replies of the first reply to EHLO; npos until an EHLO goes out.
    size_t m_ehloAt = std::string::npos;
    // Each flag makes its report run once, whichever of onDebug or finish reaches it first.
    bool m_resolved = false, m_connected = false, m_greeted = false, m_loggedIn = false;
    bool m_cancelled = false;
};

// Always returns 0, so reading the dialogue never ends the transfer.
int Session::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    // Only curl's notes and the protocol's lines are read; the transferred
    // and the encrypted bytes are not even copied.
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    auto* s = static_cast<Session*>(self);
    const std::string text(data, size);
    switch (type) {
    case CURLINFO_TEXT:
        // "Trying 127.0.0.1:110..." or "Trying [::1]:110..."
        if (const auto trying = text.find("Trying "), colon = text.rfind(':');
            trying != std::string::npos && trying <= 2 && colon != std::string::npos && colon > trying + 7)
            s->reportResolved(text.substr(trying + 7, colon - trying - 7));
        else if (text.rfind("Connected to ", 0) == 0)
            s->reportConnected();
        break;
    case CURLINFO_HEADER_IN:
        s->m_pending += text;  // libcurl ends a dialogue whose answers pass 300 KB
        // Only complete lines are passed on, without their "\r"; a partial line waits in m_pending
        // for the next chunk.
        for (auto end = s->m_pending.find('\n'); end != std::string::npos; end = s->m_pending.find('\n')) {
            std::string line = s->m_pending.substr(0, end);
            s->m_pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            s->serverLine(line);
        }
        break;
    case CURLINFO_HEADER_OUT:
        // What goes out holds the credentials: it is only recognised, never kept.
        if (text.rfind("EHLO ", 0) == 0)
            s->m_ehloAt = s->m_replies.size();
        else if (!s->m_loggedIn && s->m_peer.isCommand(text))
            s->reportLogin();
        break;
    default:
        break;
    }
    return 0;
}

size_t Session::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* s = static_cast<Session*>(self);
    const size_t bytes = size * count;
    // The full byte count is returned even when less is kept, because libcurl treats a shorter
    // return as a write error and aborts.
    s->m_body.append(data, std::min(bytes, kMaxBody - std::min(kMaxBody, s->m_body.size())));
    return bytes;
}

int Session::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* s = static_cast<Session*>(self);
    // Once cancelled it stays cancelled. The non-zero return aborts curl with
    // CURLE_ABORTED_BY_CALLBACK, which finish reports as "Cancelled".
    s->m_cancelled = s->m_cancelled || (s->m_options.cancelled && s->m_options.cancelled());
    return s->m_cancelled ? 1 : 0;
}

// OpenSSL's context: libcurl decides and enforces trust; these callbacks only
// watch, so that the user learns which certificate was shown and why it was
// or was not trusted.
CURLcode Session::onSslContext(CURL*, void* context, void*)
{
    auto* ctx = static_cast<SSL_CTX*>(context);
    // curl's verify mode is kept; only the callback is added.
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), onVerify);
    SSL_CTX_set_info_callback(ctx, onTlsInfo);
    return CURLE_OK;
}

int Session::onVerify(int preverified, X509_STORE_CTX* store)
{
    if (Session* s = t_session) {
        // Depth 0 is the server's own certificate, so subject and issuer describe it, not its
        // chain.
        if (X509_STORE_CTX_get_error_depth(store) == 0) {
            X509* certificate = X509_STORE_CTX_get_current_cert(store);
            s->m_tls.subject = nameText(certificate ? X509_get_subject_name(certificate) : nullptr);
            s->m_tls.issuer = nameText(certificate ? X509_get_issuer_name(certificate) : nullptr);
        }
        // Only the first chain error is kept.
        if (!preverified && s->m_tls.chainError.empty())
            s->m_tls.chainError = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
    }
    // preverified is returned unchanged, so the trust decision stays with OpenSSL and libcurl.
    return preverified;
}

void Session::onTlsInfo(const SSL* ssl, int where, int)
{
    if ((where & SSL_CB_HANDSHAKE_DONE) && t_session)
        t_session->m_tls.protocol = SSL_get_version(ssl);
}

void Session::reportResolved(std::string address)
{
    if (m_resolved)
        return;
    m_resolved = true;
    // Without curl's note, the address curl connected to is used, or "an address" when curl knows
    // none.
    if (address.empty()) {
        char* ip = nullptr;
        curl_easy_getinfo(m_curl, CURLINFO_PRIMARY_IP, &ip);
        address = ip && *ip ? ip : "an address";
    }
    if (address.size() > 2 && address.front() == '[')
        address = address.substr(1, address.size() - 2);
    // A server typed as an address is reported as "Address"; a name is reported with what it
    // resolved to.
    if (address == m_account.server || '[' + address + ']' == m_account.server)
        step(Step::Passed, "Address: " + address);
    else
        step(Step::Passed, "Name resolved: " + m_account.server + " is " + address);
}

void Session::reportConnected()
{
    if (m_connected)
        return;
    // Makes the resolve step come before the connect step even when curl's "Trying" note was not
    // seen.
    reportResolved();
    m_connected = true;
    char* ip = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_PRIMARY_IP, &ip);
    step(Step::Passed, std::string("Connected to ") + (ip ? ip : m_account.server.c_str()) + " port " + m_port);
    if (!m_account.ssl)
        step(Step::Warning, std::string("No TLS (\"Use SSL\" is off): the account and password cross the network "
                                        "unencrypted; with \"Use SSL\" the usual port is ") + usualPort({m_account.protocol, {}, {}, true, {}, {}}));
}

void Session::reportTls()
{
    // On a plain connection there is no TLS to report. Over TLS the greeting can only arrive after
    // curl accepted the certificate, because verification is never off.
    if (!m_account.ssl)
        return;
    step(Step::Passed, "TLS: " + m_tls.protocol + ", certificate " + m_tls.subject + ", issued by " + m_tls.issuer +
                           ", trusted by the system's certificate store");
}

// Whether a capability line offers to switch to TLS: POP3's "STLS", IMAP's
// and SMTP's "STARTTLS" among the capabilities.
bool offersStartTls(const std::string& line)
{
    std::string upper = line;
    // Case-insensitive. "STARTTLS" must stand as a token, e.g. "250-STARTTLS" or "[CAPABILITY
    // IMAP4rev1 STARTTLS]", but not inside a longer word.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (upper == "STLS")
        return true;
    for (size_t at = upper.find("STARTTLS"); at != std::string::npos; at = upper.find("STARTTLS", at + 1)) {
        const bool startsToken = at == 0 || std::strchr(" -[", upper[at - 1]);
        const bool endsToken = at + 8 == upper.size() || std::strchr(" ]", upper[at + 8]);
        if (startsToken && endsToken)
            return true;
    }
    return false;
}

void Session::serverLine(const std::string& raw)
{
    const std::string line = printable(raw);
    m_replies.push_back(line);
    // Counted only on plain connections; once set it stays set.
    m_result.offeredStartTls = m_result.offeredStartTls || (!m_account.ssl && offersStartTls(line));
    // The first server line is the greeting. Connection and TLS are reported before it in case
    // curl's "Connected to" note was missed.
    if (!m_greeted) {
        reportConnected();
        reportTls();
        m_greeted = true;
        step(Step::Passed, "Server greeting: " + line);
    }
}

// The EHLO answer's items, and the mechanisms its AUTH line offers.
void Session::reportEhlo(std::string* auth)
{
    std::string answer;
    // Reads "250-ITEM" and "250 ITEM" lines from m_ehloAt on; substr(4) drops the code and
    // separator. "250-AUTH PLAIN LOGIN" gives "PLAIN LOGIN", and a later AUTH line overrides an
    // earlier one.
    for (size_t i = m_ehloAt; m_ehloAt != std::string::npos && i < m_replies.size(); ++i) {
        const std::string& r = m_replies[i];
        if (r.size() < 4 || r.compare(0, 3, "250") != 0)
            continue;
        const std::string item = r.substr(4);
        answer += (answer.empty() ? "" : ", ") + item;
        if (item.rfind("AUTH ", 0) == 0 || item.rfind("AUTH=", 0) == 0)
            *auth = item.substr(5);
    }
    if (!answer.empty())
        step(Step::Passed, "EHLO answer: " + answer);
}

void Session::reportLogin()
{
    m_loggedIn = true;
    // For POP3 and IMAP the latest reply answered the login. For SMTP the AUTH line of the EHLO
    // answer decides which step is reported.
    if (m_account.protocol != Protocol::Smtp) {
        step(Step::Passed, "Login accepted: " + withoutTag(lastReply()));
        return;
    }
    std::string auth;
    reportEhlo(&auth);
    if (auth.empty())
        step(Step::Warning, "The server offers no AUTH: the account and password are not used");
    else if (m_account.account.empty())
        step(Step::Warning, "AUTH is offered (" + auth + "), but no account is given");
    else
        step(Step::Passed, "AUTH offered (" + auth + "); login accepted: " + lastReply());
}

Result Session::finish(CURLcode code, const char* error)
{
    // True only when credentials went out unencrypted: a plain connection, an account, and a login
    // that was reached or refused.
    m_result.sentInClear = !m_account.ssl && !m_account.account.empty() && (m_loggedIn || code == CURLE_LOGIN_DENIED);
    // curl's error buffer when it holds text, otherwise curl's generic text for the code.
    const std::string detail = printable(*error ? error : curl_easy_strerror(code));
    if (code == CURLE_ABORTED_BY_CALLBACK && m_cancelled)
        return fail("Cancelled");
    // The timeout is rounded up to whole seconds: 1500 ms gives "2 seconds", 1000 ms gives "1
    // second".
    const long wholeSeconds = (m_options.timeoutMs + 999) / 1000;
    const std::string seconds = std::to_string(wholeSeconds) + (wholeSeconds == 1 ? " second" : " seconds");
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_URL_MALFORMAT:
        return fail("\"" + printable(m_account.server) + "\" is not a server name");
    case CURLE_COULDNT_RESOLVE_HOST:
        return fail("Name not resolved: " + m_account.server);
    case CURLE_COULDNT_CONNECT: {
        reportResolved();
        long osError = 0;
        curl_easy_getinfo(m_curl, CURLINFO_OS_ERRNO, &osError);
        return fail("No connection to port " + m_port + ": " + (osError ? std::strerror(int(osError)) : detail));
    }
    case CURLE_OPERATION_TIMEDOUT:
        // The stage reached decides the message: no connection, no greeting, or silence later on.
        if (!m_connected)
            return fail("No connection within " + seconds);
        if (!m_greeted)
            return fail("The server did not answer within " + seconds);
        return fail("The server stopped answering: no reply within " + seconds);
    case CURLE_PEER_FAILED_VERIFICATION: {
        reportConnected();
        const std::string shown = "TLS: certificate " + m_tls.subject + ", issued by " + m_tls.issuer;
        // An empty chainError means the chain was trusted, so the failure lies in the name check
        // that VERIFYHOST 2 enforces.
        if (!m_tls.chainError.empty())
            return fail(shown + ", is not trusted: " + m_tls.chainError);
        return fail(shown + ", is not valid for the name " + m_account.server);
    }
    case CURLE_SSL_CONNECT_ERROR:
        reportConnected();
        return fail("TLS failed: " + detail);
    case CURLE_LOGIN_DENIED:
        if (m_account.protocol == Protocol::Smtp) {
            std::string auth;
            reportEhlo(&auth);
        }
        return fail("Login refused: " + withoutTag(lastReply()));
    case CURLE_WEIRD_SERVER_REPLY:
        return fail(std::string("The server's answer is not one of ") + protocolName(m_account.protocol) + ": " + detail);
    case CURLE_RECV_ERROR:
        // curl's "Too large" text gets its own message; any other receive error is handled like a
        // dropped connection.
        if (detail.rfind("Too large", 0) == 0)
            return fail("The server's answer is too long for " + std::string(protocolName(m_account.protocol)) + ": " +
                        detail);
        [[fallthrough]];
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        if (!m_connected)
            return fail("The connection failed: " + detail);
        return fail("The server closed the connection in the middle of the dialogue" +
                    (m_replies.empty() ? std::string() : " (last reply: " + withoutTag(lastReply()) + ")"));
    default:
        // For POP3 and IMAP, a failure after the greeting but before login is taken as a failed
        // login.
        if (m_greeted && !m_loggedIn && m_account.protocol != Protocol::Smtp)
            return fail("Login failed: " + withoutTag(lastReply()) + " (" + detail + ")");
        return fail("The check failed: " + detail);
    }

    // Success without the command having been seen going out still reports the login step.
    if (!m_loggedIn)
        reportLogin();
    switch (m_account.protocol) {
    case Protocol::Pop3: {
        // "+OK 3 174": messages and octets waiting.
        const std::string reply = lastReply();
        unsigned long long messages = 0, octets = 0;
        const char* at = nullptr;
        // "+OK 3 174" gives 3 messages and 174 octets. "+OK 3" fails because the first number must
        // be followed by a space.
        if (reply.rfind("+OK ", 0) != 0 || !(at = number(reply.c_str() + 4, &messages)) || *at != ' ' ||
            !(at = number(at + 1, &octets)) || (*at != '\0' && *at != ' '))
            return fail("STAT gave no count: " + reply);
        m_result.summary = std::to_string(messages) + (messages == 1 ? " message" : " messages") + " waiting, " +
                           std::to_string(octets) + " bytes";
        break;
    }
    case Protocol::Imap4: {
        const auto at = m_body.find("(MESSAGES ");
        unsigned long long messages = 0;
        // "* STATUS INBOX (MESSAGES 12)" gives 12; the count must be closed by ")". The 10 skips
        // "(MESSAGES ".
        const char* end = at == std::string::npos ? nullptr : number(m_body.c_str() + at + 10, &messages);
        if (!end || *end != ')')
            return fail("STATUS gave no count: " + printable(m_body));
        m_result.summary = std::to_string(messages) + (messages == 1 ? " message" : " messages") + " in INBOX";
        break;
    }
    case Protocol::Smtp:
        m_result.summary = "ready to send mail";
        break;
    }
    // Only this path marks the check as passed.
    m_result.passed = true;
    step(Step::Passed, m_account.protocol == Protocol::Smtp ? std::string("The server is ready to send mail")
                                                            : m_result.summary);
    return m_result;
}

Result Session::run()
{
    if (m_account.server.empty())
        return fail("No server name is given");
    const std::optional<std::string> host = hostPart(m_account.server);
    if (!host)
        return fail("\"" + printable(m_account.server) + "\" is not a server name");
    const std::optional<std::string> port = portPart(m_account.port, usualPort(m_account));
    if (!port)
        return fail("The port \"" + printable(m_account.port) + "\" is not a number from 1 to 65535");
    // SMTP may be checked without an account; POP3 and IMAP need one to log in.
    if (m_account.protocol != Protocol::Smtp && m_account.account.empty())
        return fail("No account is given");
    // A line break would reach the server as a command of its own.
    for (const std::string* credential : {&m_account.account, &m_account.password})
        if (credential->find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return fail("The account or password holds a line break or a NUL character; remove it");
    m_port = *port;
    m_peer = peerFor(m_account);

    static std::once_flag initialised;
    // curl_global_init runs once per process, and call_once keeps concurrent first checks from
    // racing.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    // curl returns null handles when it cannot allocate them.
    if (!curl || !url)
        return fail("The check could not start: out of memory");
    m_curl = curl.get();
    // curl's URL parser has the last word on the scheme, host and port; if it rejects any part,
    // the server name is reported as invalid.
    if (curl_url_set(url.get(), CURLUPART_SCHEME, m_peer.scheme.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host->c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, m_port.c_str(), 0) != CURLUE_OK)
        return fail("\"" + printable(m_account.server) + "\" is not a server name");

    // curl writes its error text here during the transfer; the buffer lives until run returns.
    char error[CURL_ERROR_SIZE] = "";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_CURLU, url.get());
    // Only the six mail schemes may be used by this handle.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "pop3,pop3s,imap,imaps,smtp,smtps");
    // Keeps curl from using signals for its timeouts, which a multi-threaded program cannot share.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A check cancelled or out of time while the server's name is still being
    // looked up ends then: curl leaves the lookup's thread to finish on its
    // own instead of waiting for the name server to give up.
    curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // The same limit applies to the whole check and to connecting, and, rounded up to seconds, to
    // each server response.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, m_options.timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, m_options.timeoutMs);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, (m_options.timeoutMs + 999) / 1000);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m_peer.command.c_str());
    // POP3's STAT answer is its single reply line, which serverLine reads, so no body is expected.
    curl_easy_setopt(c, CURLOPT_NOBODY, m_account.protocol == Protocol::Pop3 ? 1L : 0L);
    if (!m_account.account.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, m_account.account.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_account.password.c_str());
    }
    // Trust is never switched off: an untrusted or wrong-name certificate ends the check.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // Level 2 checks that the certificate matches the server name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle)
        curl_easy_setopt(c, CURLOPT_CAINFO, bundle);  // OpenSSL's own override of the store
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &Session::onSslContext);
    // Verbose output is what feeds onDebug with curl's notes and the protocol lines.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Session::onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Session::onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    // Enables onProgress, which is the only way a cancel request reaches the transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Session::onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);

    t_session = this;
    const CURLcode code = curl_easy_perform(c);
    // finish runs before cleanup because it asks the curl handle for the address and the OS error.
    Result result = finish(code, error);
    // The goodbye (QUIT, LOGOUT) waits a second at most for its answer.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 1L);
    curl.reset();  // while the callbacks may still see this session
    t_session = nullptr;
    return result;
}

} // namespace

Result check(const Account& account, const Options& options)
{
    // A temporary session, so the references it holds stay valid for the whole check.
    return Session(account, options).run();
}

const char* protocolName(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Pop3: return "POP3";
    case Protocol::Imap4: return "IMAP4";
    case Protocol::Smtp: return "SMTP";
    }
    return "";
}

std::string asText(const std::string& foreign)
{
    // Written in place of every byte or character that is not shown as sent.
    static const char kPlaceholder[] = "\xEF\xBF\xBD";  // U+FFFD
    std::string text;
    text.reserve(foreign.size());
    const auto* p = reinterpret_cast<const unsigned char*>(foreign.data());
    const auto* const end = p + foreign.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            // C0 controls and DEL are replaced, so server text cannot carry line breaks or
            // terminal escapes.
            if (b < 0x20 || b == 0x7F)
                text += kPlaceholder;
            else
                text += char(b);
            ++p;
            continue;
        }
        // One UTF-8 sequence, strictly: anything else is one placeholder a byte.
        const int more = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        unsigned code = more == 1 ? b & 0x1Fu : more == 2 ? b & 0x0Fu : b & 0x07u;
        // The whole sequence, lead byte and continuation bytes, must fit before the end.
        bool valid = more > 0 && end - p > more;
        for (int i = 1; valid && i <= more; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, surrogates and values beyond U+10FFFF. For example C0 80 decodes
        // to 0, below 0x80, so it becomes two placeholders: one for C0, then one for the stray 80.
        valid = valid && code >= kMin[more] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            text += kPlaceholder;
            ++p;
            continue;
        }
        // C1 controls and the bidirectional embedding, override and isolate characters are
        // replaced, since they could hide or reorder the text shown.
        const bool hidden = (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E)
                            || (code >= 0x2066 && code <= 0x2069);
        if (hidden)
            text += kPlaceholder;
        else
            text.append(reinterpret_cast<const char*>(p), size_t(more + 1));
        p += more + 1;
    }
    return text;
}

std::string printable(const std::string& serverText)
{
    // Cut in bytes before decoding, so a sequence split by the cut ends in placeholders; trailing
    // spaces are then trimmed and "..." marks the cut.
    std::string text = asText(serverText.substr(0, kMaxServerText));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (serverText.size() > kMaxServerText)
        text += "...";
    return text;
}

} // namespace mailcheck
