// The version record of this program's file, read back by GetVersionText.
#include "platform/linux/ElfVersion.h"

extern "C" {
[[gnu::used, gnu::section(".telvara_version")]]
const FixedFileInfo telvaraVersionInfo = {kVersionSignature, TELVARA_VERSION_MS, TELVARA_VERSION_LS};
}
