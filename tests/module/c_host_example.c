/* A minimal host in C: loads the filter module, decodes a small GEM raster file held in memory
 * and prints it, '#' for black and '.' for white.
 *
 *     c_host_example path/to/gemfilter.so
 */
#include <gemimg/filter.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* 16 x 5 pixels, one plane: a box. Set bits in the file are black. */
static const uint8_t boxImage[] = {
    0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x00, 0x02, /* version 1, 8 header words, 1 plane, */
    0x00, 0x55, 0x00, 0x55, 0x00, 0x10, 0x00, 0x05, /* pattern 2, 85 um pixels, 16 x 5 */
    0x82,                                           /* row 1: two bytes of set bits */
    0x00, 0x00, 0xFF, 0x03,                         /* rows 2 to 4: the next row three times */
    0x80, 0x02, 0xC0, 0x03,                         /*   a bit string of two bytes */
    0x82,                                           /* row 5 */
};

/* The host's file object: the filter receives &file and calls only Read and Seek. */
struct MemoryFile {
    HostFile file; /* first, so that a HostFile pointer is also a MemoryFile pointer */
    const uint8_t *data;
    uint32_t size;
    uint32_t offset;
};

static int32_t readFile(HostFile *file, void *buffer, uint32_t count, uint32_t *countRead) {
    struct MemoryFile *m = (struct MemoryFile *)file;
    uint32_t n = m->offset < m->size ? m->size - m->offset : 0;
    if (n > count) n = count;
    if (n > 0) memcpy(buffer, m->data + m->offset, n);
    m->offset += n;
    *countRead = n; /* below the count asked for: the end of the file */
    return 0;
}

static int32_t seekFile(HostFile *file, uint32_t origin, uint32_t offset) {
    (void)origin; /* always 0, the start of the file */
    ((struct MemoryFile *)file)->offset = offset;
    return 0;
}

/* Output routines. The user words (unused here) let a host tell its streams apart. */
static ImageHeader header;
static int imageDone;

static int32_t onImageHeader(const ImageHeader *h, uint32_t user1, uint32_t user2) {
    (void)user1, (void)user2;
    header = *h;
    return 0;
}

static int32_t onImageRow(const uint8_t *row, uint32_t user1, uint32_t user2) {
    (void)user1, (void)user2;
    for (uint32_t x = 0; x < header.width; ++x) /* a 0 bit is black */
        putchar((row[x / 8] >> (7 - x % 8) & 1) ? '.' : '#');
    putchar('\n');
    return 0;
}

static int32_t onNotify(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2) {
    (void)zero, (void)user1, (void)user2;
    if (kind == NotifyImageDone) imageDone = 1;
    return 0; /* nonzero after NotifyRowDone would pause the stream */
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s gemfilter.so\n", argv[0]);
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    /* Every routine can be looked up by name; VwGetRtns hands them all over at once. */
    VwGetRtnsFn getRtns;
    void *symbol = dlsym(library, "VwGetRtns");
    memcpy(&getRtns, &symbol, sizeof getRtns);
    VwRoutine entries[EntryTableFull];
    getRtns(entries, EntryTableFull);
#define ENTRY(type, k) ((type)entries[(k)-1])

    struct MemoryFile file = {{NULL, readFile, NULL, seekFile}, boxImage, sizeof boxImage, 0};
    void *proc = ENTRY(VwAllocProcFn, EntryAllocProc)();
    void *local = NULL;
    ENTRY(VwLocalUpFn, EntryLocalUp)(&file.file, &local, proc);
    /* After VwLocalUp, which resets every routine slot. */
    VwSetSoRtnFn setRoutine = ENTRY(VwSetSoRtnFn, EntrySetSoRtn);
    ENTRY(VwSetUserFn, EntrySetUser)(0, 0, proc);
    setRoutine(SoIdImageHeader, (VwRoutine)onImageHeader, proc);
    setRoutine(SoIdImageRow, (VwRoutine)onImageRow, proc);
    setRoutine(SoIdNotify, (VwRoutine)onNotify, proc);

    FormatInfo info;
    int status = ENTRY(VwStreamOpenFn, EntryStreamOpen)(local, FileIdGemImg, 0, &info, proc);
    if (status == VwOk) {
        ENTRY(VwStreamStepFn, EntryStreamSection)(local, proc);
        ENTRY(VwStreamStepFn, EntryStreamRead)(local, proc); /* all rows: we never pause */
        ENTRY(VwStreamCloseFn, EntryStreamClose)(local, proc);
    }
    HostFile *returned;
    ENTRY(VwLocalDownFn, EntryLocalDown)(local, &returned);
    ENTRY(VwFreeProcFn, EntryFreeProc)(proc);
    dlclose(library);
    return status == VwOk && imageDone ? 0 : 1;
}
