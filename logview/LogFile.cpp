#include "logview/LogFile.h"

#include "text/TextUtil.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TELVARA_X86 1
#endif

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

#ifdef TELVARA_X86
// Newlines counted with byte counters: each compare adds one to a lane's
// counter per newline, and the counters are summed every 255 steps, before
// they can wrap. The widest vector unit of the processor is chosen when the
// program starts.
__attribute__((target("avx2"))) qint64 countNewlinesAvx2(const char* data, std::size_t size)
{
    const __m256i newline = _mm256_set1_epi8('\n');
    qint64 count = 0;
    std::size_t i = 0;
    while (i + 32 <= size) {
        __m256i counters = _mm256_setzero_si256();
        for (std::size_t steps = std::min<std::size_t>((size - i) / 32, 255); steps > 0; --steps, i += 32) {
            const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            counters = _mm256_sub_epi8(counters, _mm256_cmpeq_epi8(chunk, newline));
        }
        const __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
        count += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2)
                 + _mm256_extract_epi64(sums, 3);
    }
    return count + std::count(data + i, data + size, '\n');
}

__attribute__((target("sse2"))) qint64 countNewlinesSse2(const char* data, std::size_t size)
{
    const __m128i newline = _mm_set1_epi8('\n');
    qint64 count = 0;
    std::size_t i = 0;
    while (i + 16 <= size) {
        __m128i counters = _mm_setzero_si128();
        for (std::size_t steps = std::min<std::size_t>((size - i) / 16, 255); steps > 0; --steps, i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(chunk, newline));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
    return count + std::count(data + i, data + size, '\n');
}
#endif

qint64 countNewlinesPlain(const char* data, std::size_t size)
{
    return std::count(data, data + size, '\n');
}

using CountFunction = qint64 (*)(const char*, std::size_t);

CountFunction chooseCounter()
{
#ifdef TELVARA_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return countNewlinesAvx2;
    if (__builtin_cpu_supports("sse2"))
        return countNewlinesSse2;
#endif
    return countNewlinesPlain;
}

const CountFunction countNewlines = chooseCounter();

// A read that retries when interrupted; -1 on error.
ssize_t readAt(int fd, char* buffer, std::size_t size, qint64 offset)
{
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, off_t(offset));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// A log file of this machine, read through its descriptor.
class LocalLogFile final : public LogFile {
public:
    explicit LocalLogFile(int fd) : m_fd(fd) {}
    ~LocalLogFile() override { ::close(m_fd); }
    std::optional<Count> countLines(const Progress& progress) const override;
    std::optional<qint64> startOfLastLines(qint64 end, qint64 lines, std::vector<qint64>* starts) const override;
    bool indexLines(qint64 from, std::vector<qint64>& starts, qint64& end, const Progress& progress) const override;
    qint64 read(qint64 offset, char* buffer, qint64 size) const override;
    qint64 size() const override;
    QByteArray identity() const override;

private:
    int m_fd;
};

} // namespace

std::unique_ptr<LogFile> LogFile::open(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // never read a folder, a device or a pipe
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<LocalLogFile>(fd);
}

qint64 LocalLogFile::size() const
{
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
}

namespace {

// Counts the newlines in [from, to) of the file; stops early (false) on a
// read error or when `stop` is raised.
bool countRange(int fd, qint64 from, qint64 to, qint64& newlines, const std::atomic<bool>& stop,
                const std::function<bool(qint64 done)>& progress = {})
{
    std::vector<char> buffer(kBufferSize);
    for (qint64 pos = from; pos < to;) {
        if (stop.load(std::memory_order_relaxed))
            return false;
        const ssize_t n = readAt(fd, buffer.data(), std::size_t(std::min<qint64>(to - pos, qint64(buffer.size()))), pos);
        if (n < 0)
            return false;
        if (n == 0)
            break;  // the file was cut meanwhile
        newlines += countNewlines(buffer.data(), std::size_t(n));
        pos += n;
        if (progress && !progress(pos - from))
            return false;
    }
    return true;
}

} // namespace

std::optional<LogFile::Count> LocalLogFile::countLines(const Progress& progress) const
{
    // The file as it is now is counted by both cores, a half each; what is
    // appended meanwhile is counted after them.
    const qint64 size = this->size();
    const qint64 half = size / 2;
    std::atomic<bool> stop{false};
    qint64 secondHalf = 0;
    bool secondRead = true;
    std::thread second;
    const bool split = half >= qint64(kBufferSize);
    if (split)
        second = std::thread([&] { secondRead = countRange(m_fd, half, size, secondHalf, stop); });

    Count count;
    const bool firstRead = countRange(m_fd, 0, split ? half : size, count.lines, stop, [&](qint64 done) {
        // The other core keeps the same pace: report both halves.
        const bool goOn = !progress || progress(split ? 2 * done : done, size);
        if (!goOn)
            stop = true;
        return goOn;
    });
    if (!firstRead)
        stop = true;
    if (second.joinable())
        second.join();
    if (!firstRead || !secondRead)
        return std::nullopt;
    count.lines += secondHalf;
    count.end = size;

    // Lines appended while counting, up to the end as it is now.
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        const ssize_t n = readAt(m_fd, buffer.data(), buffer.size(), count.end);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        count.lines += countNewlines(buffer.data(), std::size_t(n));
        count.end += n;
    }
    char last = '\n';
    if (count.end > 0 && readAt(m_fd, &last, 1, count.end - 1) != 1)
        return std::nullopt;
    if (last != '\n')
        ++count.lines;  // a last line without a line end
    return count;
}

std::optional<qint64> LocalLogFile::startOfLastLines(qint64 end, qint64 lines, std::vector<qint64>* starts) const
{
    if (lines <= 0)
        return end;
    // Never past the file's end as it is now (a log cleared since it was
    // counted): mapped pages beyond it cannot be read.
    end = std::min(end, size());
    // The file's pages are scanned where they lie (mapped, not copied), two
    // windows at a time on both cores: a tail of long lines is many megabytes.
    const qint64 page = sysconf(_SC_PAGESIZE);
    constexpr qint64 kWindow = 8 << 20;
    // The line starts in [from, to), newest first, at most `most` of them.
    auto scan = [this, end](qint64 from, qint64 to, qint64 most, std::vector<qint64>& found) {
        if (from >= to)
            return true;
        void* mapped = ::mmap(nullptr, std::size_t(to - from), PROT_READ, MAP_SHARED | MAP_POPULATE, m_fd, off_t(from));
        if (mapped == MAP_FAILED)
            return false;
        const char* data = static_cast<const char*>(mapped);
        const std::size_t limit = found.size() + std::size_t(most);
        for (qint64 i = to - from; i > 0 && found.size() < limit;) {
            const void* newline = memrchr(data, '\n', std::size_t(i));
            if (!newline)
                break;
            i = static_cast<const char*>(newline) - data;
            // A newline starts a line after it, unless it ends the counted text.
            if (from + i + 1 < end)
                found.push_back(from + i + 1);
        }
        ::munmap(mapped, std::size_t(to - from));
        return true;
    };

    std::vector<qint64> found;
    found.reserve(std::size_t(std::min<qint64>(lines, 1 << 20)));
    qint64 pos = end;
    while (pos > 0 && qint64(found.size()) < lines) {
        const qint64 newer = std::max<qint64>(0, pos - kWindow) / page * page;
        const qint64 older = std::max<qint64>(0, newer - kWindow) / page * page;
        const qint64 most = lines - qint64(found.size());
        std::vector<qint64> olderFound;
        bool olderRead = true;
        std::thread other;
        if (older < newer)
            other = std::thread([&] { olderRead = scan(older, newer, most, olderFound); });
        const bool newerRead = scan(newer, pos, most, found);
        if (other.joinable())
            other.join();
        if (!newerRead || !olderRead)
            return std::nullopt;
        for (std::size_t i = 0; i < olderFound.size() && qint64(found.size()) < lines; ++i)
            found.push_back(olderFound[i]);
        pos = older;
    }
    const qint64 result = qint64(found.size()) >= lines ? found.back() : 0;
    if (result == 0 && (found.empty() || found.back() != 0))
        found.push_back(0);  // fewer lines than asked: the first line starts the file
    if (starts)
        starts->assign(found.rbegin(), found.rend());
    return result;
}

bool LocalLogFile::indexLines(qint64 from, std::vector<qint64>& starts, qint64& end, const Progress& progress) const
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

QByteArray LocalLogFile::identity() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return QByteArray();
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

qint64 LocalLogFile::read(qint64 offset, char* buffer, qint64 size) const
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = readAt(m_fd, buffer + done, std::size_t(size - done), offset + done);
        if (n <= 0)
            return n < 0 ? -1 : done;
        done += n;
    }
    return done;
}

QByteArray LogFile::lineBytes(qint64 start, qint64 end, qint64 skip, qint64 max) const
{
    // The line end is no part of the text.
    char tail[2];
    const qint64 tailSize = std::min<qint64>(2, end - start);
    if (tailSize > 0 && read(end - tailSize, tail, tailSize) == tailSize) {
        if (tail[tailSize - 1] == '\n') {
            --end;
            if (tailSize == 2 && tail[0] == '\r')
                --end;
        }
    }
    const qint64 from = std::min(start + std::max<qint64>(skip, 0), end);
    QByteArray bytes(std::min(end - from, max), Qt::Uninitialized);
    const qint64 n = read(from, bytes.data(), bytes.size());
    bytes.truncate(std::max<qint64>(n, 0));
    return bytes;
}

QString LogFile::decode(QByteArray bytes, bool cutBefore, bool cutAfter)
{
    // A part of a line may begin or end inside a UTF-8 sequence: that alone
    // makes it no Windows-1252 text.
    if (!isValidUtf8(bytes)) {
        qsizetype head = 0;
        while (cutBefore && head < 3 && head < bytes.size() && (quint8(bytes[head]) & 0xC0) == 0x80)
            ++head;
        for (qsizetype tail = 0; tail <= (cutAfter ? 3 : 0); ++tail) {
            const QByteArray middle = bytes.mid(head, bytes.size() - head - tail);
            if (isValidUtf8(middle))
                return QString::fromUtf8(middle);
        }
        return fromWindows1252(bytes);
    }
    return QString::fromUtf8(bytes);
}

QString LogFile::lineText(qint64 start, qint64 end, qint64 max) const
{
    const QByteArray bytes = lineBytes(start, end, 0, max);
    return decode(bytes, false, bytes.size() == max);
}
