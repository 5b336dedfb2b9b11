/*
 * gemimg stream filter: the interface a host uses to load the GEM raster (.IMG) filter module and
 * receive a file from it as an image header, a palette and decoded rows.
 *
 * The module exports plain C routines with undecorated names. A host obtains them by name (dlsym,
 * GetProcAddress) or all at once through VwGetRtns, allocates one ProcBlock per stream, wraps its
 * HostFile in a LocalBlock, installs its output routines by id, and then drives the stream:
 *
 *     VwAllocProc -> VwLocalUp -> VwSetUser / VwSetSoRtn -> VwStreamOpen -> VwStreamSection
 *     -> VwStreamRead ... -> VwStreamClose -> VwLocalDown -> VwFreeProc
 *
 * The blocks are opaque: hosts keep the pointers and never look inside. Records exchanged with the
 * host are little-endian, fixed-layout structures.
 */
#ifndef GEMIMG_FILTER_H
#define GEMIMG_FILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Exported routines use the platform's plain C calling convention. */
#if defined(_WIN32)
#define VW_API
#elif defined(__GNUC__)
#define VW_API __attribute__((visibility("default")))
#else
#define VW_API
#endif

/* A routine address as stored in the EntryTable and in the output routine slots; cast it to the
 * routine's real type before calling. */
typedef void (*VwRoutine)(void);

/* The host's file object. The filter calls only Read and Seek, always passing the object itself
 * first. A host may append members of its own after these four. */
typedef struct HostFile HostFile;
struct HostFile {
    VwRoutine member1; /* not called */
    /* Reads up to count bytes into buffer and stores how many it read in *countRead. The filter
     * uses only *countRead; the result is ignored. */
    int32_t (*Read)(HostFile *file, void *buffer, uint32_t count, uint32_t *countRead);
    VwRoutine member3; /* not called */
    /* Moves to offset from origin 0 (the start of the file). The result is ignored. */
    int32_t (*Seek)(HostFile *file, uint32_t origin, uint32_t offset);
};

/* Identifiers and codes. */
enum {
    FileIdGemImg = 1513, /* the file id the filter handles */
    KindBitmap = 4,      /* FormatInfo kind and SoSectionStart kind */
    FormatInfoFlags = 0x00030100
};

/* ImageHeader image types. */
enum {
    TypeIndexed8 = 2, /* one byte per pixel, 16-entry palette */
    TypeMono = 4,     /* one bit per pixel, leftmost pixel in the most significant bit */
    TypePlanar16 = 8, /* two 4-bit pixels per byte, left pixel in the high nibble */
    TypeRgb24 = 32    /* three bytes per pixel */
};

/* SoNotify kinds. */
enum {
    NotifyImageDone = 2, /* after the last row; the answer is ignored */
    NotifyRowDone = 8 /* after every other row; a nonzero answer (low 16 bits) pauses the stream */
};

/* Output routine ids for VwSetSoRtn. Ids 1 to 114 are stored; only these seven are ever called. */
enum {
    SoIdNotify = 5,
    SoIdSectionStart = 18,
    SoIdImageHeader = 26,
    SoIdPaletteBegin = 27,
    SoIdPaletteColor = 28,
    SoIdPaletteEnd = 29,
    SoIdImageRow = 30,
    SoIdEveryPlane = 64, /* optional: see "Every plane, on request" below */
    SoIdCount = 114
};

/* Every plane, on request. By default the module shows planes 1 to 4 of a colour file (Planar16
 * rows, every second finished row of an 8-plane file dropped). A host that installs a routine
 * for SoIdEveryPlane is asked once, in VwStreamOpen, right after header words 0 to 7 are read,
 * for every file whose header is not 9 words long and whose plane count is neither 1 nor 4:
 *
 *     answer = SoEveryPlane(planes, headerWords, user1, user2)
 *
 * Nonzero low 16 bits of the answer ask for every plane, which the module then delivers for
 * these plane counts (every scan line, no alternation; scan-line runs as for any row):
 *   - 2, 3, 5, 6, 7 and 8 planes: TypeIndexed8, one byte per pixel holding the complement of
 *     the pixel's plane value within its bits (value v of n planes is delivered as 2^n - 1 - v);
 *   - 15, 16, 24 and 32 planes, stored as chunky pixels: TypeRgb24, red, green and blue bytes,
 *     each complemented like every delivered byte (5-bit and 6-bit channels widened to 8 bits).
 * Any other plane count, a zero answer and a host that installs nothing keep the default. */
typedef int32_t (*SoEveryPlaneFn)(uint32_t planes, uint32_t headerWords, uint32_t user1,
                                  uint32_t user2);

/* VwGetInfo ids. */
enum {
    InfoSaveDataSize = 1, /* 16-bit: 16 */
    InfoStateSize = 2,    /* 16-bit: 4196 */
    InfoValue3 = 3,       /* 16-bit: 48 */
    InfoValue4 = 4,       /* 16-bit: 400 */
    InfoValue5 = 5,       /* 16-bit: 440 */
    InfoFormatCount = 6,  /* 16-bit: number of file ids */
    InfoFileIds = 7,      /* one 16-bit file id per format */
    InfoBuildDate = 8,    /* 12 bytes: "Mmm dd yyyy" and NUL */
    InfoBuildTime = 9,    /* 9 bytes: "hh:mm:ss" and NUL */
    InfoValue10 = 10,     /* 16-bit: 0 */
    InfoValue11 = 11,     /* 16-bit: 0 */
    InfoMarker = 12,      /* 32-bit: 0x12345678 */
    InfoValue13 = 13      /* 32-bit: 0 */
};

/* VwStreamOpen and VwStreamSeek statuses. */
enum { VwOk = 0, VwNotHandled = -1, VwNoMemory = -6 };

/* EntryTable positions (entry k is stored at table[k - 1]). */
enum {
    EntryStreamOpen = 1,
    EntryStreamSection = 2,
    EntryStreamRead = 3,
    EntryStreamTell = 4,
    EntryStreamSeek = 5,
    EntryGetInfo = 6,
    EntryGetData = 7,
    EntrySetData = 8,
    EntryLocalUp = 9,
    EntryLocalDown = 10,
    EntryAllocProc = 11,
    EntryFreeProc = 12,
    EntrySetUser = 13,
    EntrySetSoRtn = 14,
    EntryStreamClose = 15,
    EntryNoOp = 18,
    EntryNoOp2 = 19, /* filled when the count is at least 19 */
    EntryTableMinimum = 18,
    EntryTableFull = 22 /* entries 20 to 22 are set to null when the count is at least 22 */
};

/* Filled by VwStreamOpen: kind, flags and the format's NUL-terminated name at offset 8. The filter
 * writes 25 bytes ("GEM Bitmap (IMG)" and its NUL); the name field has room for 41. */
typedef struct FormatInfo {
    uint32_t kind;
    uint32_t flags;
    char name[41];
} FormatInfo;

/* Handed to SoImageHeader; lives in the ProcBlock until VwFreeProc. */
typedef struct ImageHeader {
    uint32_t recordSize;           /* 52 */
    uint32_t imageType;            /* TypeMono, TypePlanar16, TypeIndexed8 or TypeRgb24 */
    uint32_t width;                /* pixels */
    uint32_t height;               /* rows */
    uint32_t secondWidth;          /* the width again */
    uint32_t secondCount;          /* 1 */
    uint32_t bitsPerPixel;         /* 1, 4, 8 or 24 */
    uint32_t outputPlanes;         /* 1 */
    uint32_t horizontalResolution; /* dots per inch, 0 when the file gives no pixel size */
    uint32_t verticalResolution;   /* dots per inch, 0 when the file gives no pixel size */
    uint32_t reserved[3];          /* 0 */
} ImageHeader;

/* The 16 bytes a host copies out (VwGetData) to remember a row boundary and back (VwSetData) to
 * return to it. Treat it as opaque: bits beyond those named here carry stream state. */
typedef struct SaveData {
    uint32_t position;      /* file offset, written by VwStreamTell, read by VwStreamSeek */
    uint16_t rowsEmitted;   /* rows delivered so far */
    uint16_t repeatCount;   /* pending scan-line repeat count */
    uint32_t skipAlternate; /* 1 for 8-plane files: every second finished row is dropped */
    uint32_t rowPhase;      /* bit 0 flips with every finished row */
} SaveData;

/* Host output routines, by id. Every call passes the two user words of VwSetUser last. */
typedef int32_t (*SoNotifyFn)(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2);
typedef int32_t (*SoSectionStartFn)(int32_t kind, int32_t zero1, int32_t zero2, uint32_t user1,
                                    uint32_t user2);
typedef int32_t (*SoImageHeaderFn)(const ImageHeader *header, uint32_t user1, uint32_t user2);
typedef int32_t (*SoPaletteBeginFn)(uint32_t user1, uint32_t user2);
typedef int32_t (*SoPaletteColorFn)(uint32_t red, uint32_t green, uint32_t blue, uint32_t user1,
                                    uint32_t user2);
typedef int32_t (*SoPaletteEndFn)(uint32_t user1, uint32_t user2);
typedef int32_t (*SoImageRowFn)(const uint8_t *row, uint32_t user1, uint32_t user2);

/* Exported routine types, for hosts that resolve them at run time. */
typedef VwRoutine *(*VwGetRtnsFn)(VwRoutine *table, uint32_t count);
typedef void *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(void *proc);
typedef void (*VwLocalUpFn)(HostFile *file, void **localOut, void *proc);
typedef HostFile *(*VwLocalDownFn)(void *local, HostFile **fileOut);
typedef void (*VwSetUserFn)(uint32_t user1, uint32_t user2, void *proc);
typedef VwRoutine (*VwSetSoRtnFn)(int32_t id, VwRoutine routine, void *proc);
typedef void (*VwGetDataFn)(void *dest16, void *proc);
typedef void (*VwSetDataFn)(const void *src16, void *proc);
typedef int32_t (*VwGetInfoFn)(void *dest, uint32_t id);
typedef int16_t (*VwStreamOpenFn)(void *local, uint32_t fileId, uint32_t ignored, void *formatInfo,
                                  void *proc);
typedef void (*VwStreamCloseFn)(void *local, void *proc);
typedef int16_t (*VwStreamStepFn)(void *local, void *proc); /* Section, Read, Tell, Seek */
typedef int32_t (*VwNoOpFn)(void);

/* Fills entries 1 to 18 of table (entry k at table[k - 1]), entry 19 when count is at least 19
 * and entries 20 to 22 (null) when it is at least 22; returns table. */
VW_API VwRoutine *VwGetRtns(VwRoutine *table, uint32_t count);

/* A new zero-filled per-stream block, or null when memory is exhausted. */
VW_API void *VwAllocProc(void);
VW_API void VwFreeProc(void *proc);

/* Wraps file in a new LocalBlock stored in *localOut (null when memory is exhausted) and resets
 * every output routine slot of proc to the no-op. */
VW_API void VwLocalUp(HostFile *file, void **localOut, void *proc);
/* Releases the LocalBlock; stores the HostFile it held in *fileOut and returns it. */
VW_API HostFile *VwLocalDown(void *local, HostFile **fileOut);

VW_API void VwSetUser(uint32_t user1, uint32_t user2, void *proc);
/* Installs routine (null: the no-op) for ids 1 to 114; returns the routine stored. */
VW_API VwRoutine VwSetSoRtn(int32_t id, VwRoutine routine, void *proc);

VW_API void VwGetData(void *dest16, void *proc);
VW_API void VwSetData(const void *src16, void *proc);

/* Writes the answer for id into dest and returns 1, or returns 0 for an unknown id. */
VW_API int32_t VwGetInfo(void *dest, uint32_t id);

/* Returns VwOk, VwNotHandled (not file id 1513) or VwNoMemory. */
VW_API int16_t VwStreamOpen(void *local, uint32_t fileId, uint32_t ignored, void *formatInfo,
                            void *proc);
VW_API void VwStreamClose(void *local, void *proc);
/* Section start, image header and palette. Returns 0. */
VW_API int16_t VwStreamSection(void *local, void *proc);
/* Delivers rows until the host pauses or the image ends. Returns 0. */
VW_API int16_t VwStreamRead(void *local, void *proc);
/* Stores the current position in SaveData. Returns 0. */
VW_API int16_t VwStreamTell(void *local, void *proc);
/* Moves to SaveData's position. Returns VwOk, or VwNotHandled when the position lies past the
 * data; reading then goes on as at the end of the file. */
VW_API int16_t VwStreamSeek(void *local, void *proc);

/* The no-op: ignores its arguments and returns 0. Exported under four names. */
VW_API int32_t VwDoSpecial(void);
VW_API int32_t VwGetSectionData(void);
VW_API int32_t VwSetSectionData(void);
VW_API int32_t VwStreamReadRecord(void);

#ifdef __cplusplus
}
#endif

#endif /* GEMIMG_FILTER_H */
