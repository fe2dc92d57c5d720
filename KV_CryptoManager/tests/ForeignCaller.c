/* A plain C program that loads the component by file name, as a foreign caller does,
 * and checks that the public header compiles as C. */
#include "KV_CryptoManager.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef int (*CheckSignature)(const char*, int, int, const char*, int, char*, int, char*, int,
                              char*, int, char*, int);

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    CheckSignature check = (CheckSignature)dlsym(library, "DPCheckSignature");
    char time[64], cert[64], doc[64], error[256];
    memset(error, 'x', sizeof error);
    const int result = check ? check("not a message", 1, 0, "", 0, time, sizeof time, cert,
                                     sizeof cert, doc, sizeof doc, error, sizeof error)
                             : 0;
    /* Not signed data: the code and a zero-terminated text in the error buffer. */
    const int ok = (unsigned)result == 0x8009310Bu && memchr(error, '\0', sizeof error) != NULL &&
                   strncmp(error, "\xCA\xEE\xE4", 3) == 0;
    dlclose(library);
    if (!ok)
        fprintf(stderr, "unexpected result 0x%X\n", (unsigned)result);
    return ok ? 0 : 1;
}
