// A version record for the test program's own file, so that the reader is
// tested against a real ELF file built by the real toolchain.
#include "platform/linux/ElfVersion.h"

extern "C" {
[[gnu::used, gnu::section(".telvara_version")]]
const FixedFileInfo telvaraTestVersionInfo = {kVersionSignature, (6u << 16) | 0u, (0u << 16) | 1u};
}
