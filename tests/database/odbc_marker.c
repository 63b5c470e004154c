/* A library that tells when it is loaded: a driver manager that loads it
   writes one line to the file named by TELVARA_ODBC_MARKER. It is no driver. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void loaded(void)
{
    const char* path = getenv("TELVARA_ODBC_MARKER");
    if (!path)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (write(fd, "loaded\n", 7) != 7)
            abort();
        close(fd);
    }
}
