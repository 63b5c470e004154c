#include "logview/LogFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// Newlines in a block, sixteen bytes at a time.
qint64 countNewlines(const char* data, std::size_t size)
{
    qint64 count = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i newline = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        count += __builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, newline))));
    }
#endif
    return count + std::count(data + i, data + size, '\n');
}

// A read that retries when interrupted; -1 on error.
ssize_t readAt(int fd, char* buffer, std::size_t size, qint64 offset)
{
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, off_t(offset));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace

std::unique_ptr<LogFile> LogFile::open(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // never read a folder, a device or a pipe
        ::close(fd);
        return nullptr;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<LogFile>(new LogFile(fd));
}

LogFile::~LogFile()
{
    ::close(m_fd);
}

qint64 LogFile::size() const
{
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
}

std::optional<LogFile::Count> LogFile::countLines() const
{
    std::vector<char> buffer(kBufferSize);
    Count count;
    char last = '\n';
    for (;;) {
        const ssize_t n = readAt(m_fd, buffer.data(), buffer.size(), count.end);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        count.lines += countNewlines(buffer.data(), std::size_t(n));
        last = buffer[std::size_t(n - 1)];
        count.end += n;
    }
    if (last != '\n')
        ++count.lines;  // a last line without a line end
    return count;
}

std::optional<qint64> LogFile::startOfLastLines(qint64 end, qint64 lines) const
{
    if (lines <= 0)
        return end;
    std::vector<char> buffer(64 * 1024);
    qint64 found = 0;
    qint64 pos = end;
    while (pos > 0) {
        const qint64 chunk = std::min<qint64>(pos, qint64(buffer.size()));
        pos -= chunk;
        if (readAt(m_fd, buffer.data(), std::size_t(chunk), pos) != chunk)
            return std::nullopt;
        for (qint64 i = chunk - 1; i >= 0; --i) {
            // A newline starts a line after it, unless it ends the counted text.
            if (buffer[std::size_t(i)] == '\n' && pos + i + 1 < end && ++found == lines)
                return pos + i + 1;
        }
    }
    return 0;
}

bool LogFile::indexLines(qint64 from, std::vector<qint64>& starts, qint64& end, const Progress& progress) const
{
    std::vector<char> buffer(kBufferSize);
    const qint64 total = size();
    qint64 pos = from;
    bool lineOpen = false;  // the last line found has no line end yet
    for (;;) {
        const ssize_t n = readAt(m_fd, buffer.data(), buffer.size(), pos);
        if (n < 0) {
            end = pos;
            return false;
        }
        if (n == 0)
            break;
        const char* data = buffer.data();
        const char* const stop = data + n;
        const char* p = data;
        while (p < stop) {
            if (!lineOpen) {
                starts.push_back(pos + (p - data));
                lineOpen = true;
            }
            const void* newline = std::memchr(p, '\n', std::size_t(stop - p));
            if (!newline) {
                p = stop;
                break;
            }
            p = static_cast<const char*>(newline) + 1;
            lineOpen = false;
        }
        pos += n;
        if (progress && !progress(pos - from, std::max(total - from, pos - from)))
            break;
    }
    end = pos;
    return true;
}

QString LogFile::lineText(qint64 start, qint64 end) const
{
    const qint64 length = std::min(end - start, MaxLineShown);
    QByteArray bytes(length, Qt::Uninitialized);
    const ssize_t n = length > 0 ? readAt(m_fd, bytes.data(), std::size_t(length), start) : 0;
    bytes.truncate(std::max<ssize_t>(n, 0));
    if (bytes.size() == end - start) {  // the whole line: drop its line end
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
    }
    return QString::fromUtf8(bytes);
}
