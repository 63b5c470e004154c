/*
 * Listens on a loopback port the system picks and, on its own thread, serves one client at a time:
 * it reads a pre-login message, answers it, then decodes the user, password, server and database
 * of the login message into a Login. Records go into m_logins under m_mutex, which logins() copies
 * and clear() empties. Any unexpected message or read failure drops the client with no record.
 */
#include "database/TdsLoginListener.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Loops because recv may return fewer bytes than asked; a closed peer, an error or the receive
// timeout set in serve ends it with false.
bool readExactly(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// One message: the payloads of its packets up to the one marked last.
bool readMessage(int fd, quint8& type, QByteArray& payload)
{
    payload.clear();
    for (;;) {
        char header[8];
        if (!readExactly(fd, header, sizeof header))
            return false;
        type = quint8(header[0]);
        // Big-endian and counting the 8-byte header: bytes 0x01 0x00 give 256, so 248 payload
        // bytes follow.
        const int length = (quint8(header[2]) << 8) | quint8(header[3]);
        if (length < 8)
            return false;
        QByteArray part(length - 8, Qt::Uninitialized);
        if (!readExactly(fd, part.data(), size_t(part.size())))
            return false;
        payload += part;
        if (header[1] & 0x01)
            return true;
    }
}

void sendMessage(int fd, quint8 type, const QByteArray& payload)
{
    QByteArray packet;
    const int length = int(payload.size()) + 8;
    // Status 0x01 marks this single packet as the last; the length includes the header, and the
    // four zero bytes pad the header to 8.
    packet.append(char(type)).append(char(0x01)).append(char(length >> 8)).append(char(length & 0xFF));
    packet.append(4, '\0');
    packet.append(payload);
    (void)!::send(fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL);
}

// The pre-login answer: a server version and "encryption not supported".
QByteArray preloginReply()
{
    const QByteArray version("\x0F\x00\x07\xD0\x00\x00", 6);
    QByteArray reply;
    // Two 5-byte option entries (token, offset, length) and the 0xFF terminator put the data at
    // 11: the version bytes at 11, the encryption byte at 17.
    const int dataStart = 2 * 5 + 1;
    reply.append(char(0x00)).append(char(0)).append(char(dataStart)).append(char(0)).append(char(version.size()));
    reply.append(char(0x01)).append(char(0)).append(char(dataStart + version.size())).append(char(0)).append(char(1));
    reply.append(char(0xFF));
    reply.append(version).append(char(0x02));
    return reply;
}

quint16 le16(const QByteArray& data, int at)
{
    return quint16(quint8(data[at]) | (quint8(data[at + 1]) << 8));
}

// A field of the login packet: its offset and length in characters stand in
// the fixed part, its text (UTF-16LE) in the variable part.
QString field(const QByteArray& login, int index, bool password = false)
{
    // Entry `index` of the table at byte 36 holds a little-endian offset and a length in
    // characters: index 2 reads bytes 44 to 47, and 5 characters take 10 bytes.
    const int at = 36 + 4 * index;
    if (login.size() < at + 4)
        return {};
    const int offset = le16(login, at);
    const int bytes = 2 * le16(login, at + 2);
    if (offset + bytes > login.size())
        return {};
    QByteArray text = login.mid(offset, bytes);
    if (password) {
        // Each byte of the password is sent with its nibbles swapped and XORed with 0xA5.
        for (char& c : text) {
            const quint8 b = quint8(c) ^ 0xA5;
            c = char(quint8((b << 4) | (b >> 4)));
        }
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData()), text.size() / 2);
}

} // namespace

TdsLoginListener::TdsLoginListener()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so the system picks one and getsockname reads it back;
    // on failure m_port stays 0 and no thread starts.
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_socket, 4) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

TdsLoginListener::~TdsLoginListener()
{
    // serve checks m_stop at least every 50 ms, its poll timeout, so the join returns; the socket
    // is closed only after the thread is done with it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

std::vector<TdsLoginListener::Login> TdsLoginListener::logins() const
{
    const std::lock_guard lock(m_mutex);
    return m_logins;
}

void TdsLoginListener::clear()
{
    const std::lock_guard lock(m_mutex);
    m_logins.clear();
}

void TdsLoginListener::serve()
{
    while (!m_stop) {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Without this receive timeout a client that stops sending would block the loop, and with
        // it the destructor, indefinitely.
        timeval limit{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        handle(client);
        ::close(client);
    }
}

void TdsLoginListener::handle(int client)
{
    quint8 type = 0;
    QByteArray message;
    if (!readMessage(client, type, message) || type != 0x12)  // pre-login
        return;
    sendMessage(client, 0x04, preloginReply());
    if (!readMessage(client, type, message) || type != 0x10)  // login
        return;
    Login login;
    login.user = field(message, 1);
    login.password = field(message, 2, true);
    login.server = field(message, 4);
    login.database = field(message, 8);
    const std::lock_guard lock(m_mutex);
    m_logins.push_back(login);
}
