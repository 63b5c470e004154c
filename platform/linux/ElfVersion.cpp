/*
 * Finds the version record in a 64-bit ELF file by walking its section headers, matching each
 * header's name against the section-name string table, and reading the fixed record at the
 * matching section's offset. A failed open, seek, read or check at any step yields an empty
 * string.
 */
#include "platform/linux/ElfVersion.h"

#include <QFile>
#include <cstring>
#include <elf.h>

namespace {

template <class T>
bool readAt(QFile& file, qint64 offset, T& out)
{
    // True only when the seek succeeds and all sizeof(T) bytes arrive, so a short read at the end
    // of the file counts as failure.
    return file.seek(offset) && file.read(reinterpret_cast<char*>(&out), sizeof out) == qint64(sizeof out);
}

} // namespace

QString readElfVersionText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};

    Elf64_Ehdr header{};
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)
        || header.e_shstrndx >= header.e_shnum)
        return {};

    Elf64_Shdr names{};
    if (!readAt(file, qint64(header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr)), names))
        return {};
    if (!file.seek(qint64(names.sh_offset)))
        return {};
    const QByteArray nameTable = file.read(qint64(names.sh_size));

    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!readAt(file, qint64(header.e_shoff + i * sizeof(Elf64_Shdr)), section))
            return {};
        if (section.sh_name >= std::size_t(nameTable.size())
            || std::strcmp(nameTable.constData() + section.sh_name, kVersionSectionName) != 0)
            continue;
        FixedFileInfo info{};
        if (section.sh_size < sizeof info || !readAt(file, qint64(section.sh_offset), info)
            || info.signature != kVersionSignature)
            return {};
        return QString::asprintf("%d.%d.%d.%d", int(info.fileVersionMS >> 16), int(info.fileVersionMS & 0xFFFF),
                                 int(info.fileVersionLS >> 16), int(info.fileVersionLS & 0xFFFF));
    }
    return {};
}
