#pragma once

#include <QString>
#include <cstdint>

// The program's version travels in its own ELF file, in a section of this
// name holding a fixed-file-information record, much as a version resource
// does elsewhere. The executable defines the record; the reader finds it by
// section name, so any file can be asked for its version.
inline constexpr char kVersionSectionName[] = ".telvara_version";
inline constexpr std::uint32_t kVersionSignature = 0xFEEF04BDu;

struct FixedFileInfo {
    std::uint32_t signature;
    std::uint32_t fileVersionMS;  // major << 16 | minor
    std::uint32_t fileVersionLS;  // patch << 16 | build
};

// "%d.%d.%d.%d" of the version record in the ELF file at path; empty when the
// file is no 64-bit ELF file or carries no valid record.
QString readElfVersionText(const QString& path);
