/* Links zlib as a DLL on purpose: the import check must refuse this program. */
#include <zlib.h>

int main(void) { return (int)(crc32(0L, Z_NULL, 0) & 1u); }
