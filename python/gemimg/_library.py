"""Finding and loading libgemimg, and the prototypes of its routines (include/gemimg/gemimg.h).

The library is looked for, in this order:
  1. GEMIMG_LIBRARY, the path of the library file;
  2. beside this package's files (the copy an install from the build tree carries);
  3. the build tree: build/ beside python/ when the package is imported from a checkout;
  4. the system's: by its soname through the dynamic loader, then ctypes.util.find_library.
libgemimg finds the filter module itself: GEMIMG_MODULE, else gemfilter.so beside the library,
else the installed one.
"""

import ctypes
import ctypes.util
import os
import threading
from pathlib import Path

SONAME = "libgemimg.so.1"

STATE_EMPTY, STATE_REFUSED, STATE_FAILED, STATE_READING, STATE_DONE, STATE_DATA_RAN_OUT = range(6)

KIND_MONO, KIND_PALETTE4, KIND_PALETTE8, KIND_RGB = 1, 4, 8, 24

PIXELS_INDEXES, PIXELS_GREY, PIXELS_RGB, PIXELS_RGBA, PIXELS_PACKED = range(5)


class Options(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("module_palette", ctypes.c_int32),
        ("module_planes", ctypes.c_int32),
        ("force", ctypes.c_int32),
        ("watch_each_row", ctypes.c_int32),
    ]


class Facts(ctypes.Structure):
    # `size` first: libgemimg fills as much of the structure as the caller says it has.
    _fields_ = [
        (name, ctypes.c_uint32)
        for name in (
            "size", "width", "height", "kind", "bits_per_pixel", "horizontal_dpi", "vertical_dpi",
            "palette_entries", "coloured_entries", "palette_source", "black_and_white",
            "grey_only", "planes", "planes_shown",
            "every_plane", "faithful", "version", "header_words", "pattern_length",
            "pixel_width", "pixel_height",
        )
    ] + [("file_size", ctypes.c_uint64)]


READ_AT = ctypes.CFUNCTYPE(
    ctypes.c_size_t, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_void_p, ctypes.c_size_t
)

_PROTOTYPES = {
    "gemimg_open_file": (ctypes.c_void_p, [ctypes.c_char_p, ctypes.POINTER(Options)]),
    "gemimg_open_memory": (
        ctypes.c_void_p,
        [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(Options)],
    ),
    "gemimg_open_reader": (
        ctypes.c_void_p,
        [READ_AT, ctypes.c_void_p, ctypes.c_uint64, ctypes.POINTER(Options)],
    ),
    "gemimg_close": (None, [ctypes.c_void_p]),
    "gemimg_state": (ctypes.c_int32, [ctypes.c_void_p]),
    "gemimg_message": (ctypes.c_char_p, [ctypes.c_void_p]),
    "gemimg_facts": (ctypes.c_int32, [ctypes.c_void_p, ctypes.POINTER(Facts)]),
    "gemimg_palette": (ctypes.c_uint32, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint32]),
    "gemimg_describe": (ctypes.c_char_p, [ctypes.c_void_p]),
    "gemimg_warning_count": (ctypes.c_uint32, [ctypes.c_void_p]),
    "gemimg_warning": (ctypes.c_char_p, [ctypes.c_void_p, ctypes.c_uint32]),
    "gemimg_read": (
        ctypes.c_uint32,
        [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32, ctypes.c_void_p, ctypes.c_size_t],
    ),
    "gemimg_row_bytes": (ctypes.c_size_t, [ctypes.c_void_p, ctypes.c_int32]),
    "gemimg_rows_read": (ctypes.c_uint32, [ctypes.c_void_p]),
    "gemimg_rows_of_the_file": (ctypes.c_uint32, [ctypes.c_void_p]),
    "gemimg_data_end_row": (ctypes.c_uint32, [ctypes.c_void_p]),
    "gemimg_version": (ctypes.c_char_p, []),
}


class LibraryNotFound(OSError):
    """libgemimg is nowhere the package looks for it."""


def candidates():
    """The places to try, in order, as (what it is, path or name to load)."""
    places = []
    named = os.environ.get("GEMIMG_LIBRARY")
    if named:
        return [("GEMIMG_LIBRARY", named)]
    package = Path(__file__).resolve().parent
    places.append(("beside the package", str(package / SONAME)))
    places.append(("the checkout's build tree", str(package.parent.parent / "build" / SONAME)))
    places.append(("the system's", SONAME))
    found = ctypes.util.find_library("gemimg")
    if found and found != SONAME:
        places.append(("the system's", found))
    return places


def _is_file_path(place):
    return os.sep in place


def _load():
    tried = []
    for what, place in candidates():
        if _is_file_path(place) and not os.path.exists(place) and what != "GEMIMG_LIBRARY":
            continue
        try:
            library = ctypes.CDLL(place)
        except OSError as error:
            tried.append(f"{place} ({what}): {error}")
            continue
        for name, (result, arguments) in _PROTOTYPES.items():
            routine = getattr(library, name)
            routine.restype = result
            routine.argtypes = arguments
        return library
    looked = "; ".join(tried) or "not beside the package, in the build tree or the system's"
    raise LibraryNotFound(
        f"cannot load libgemimg ({looked}): set GEMIMG_LIBRARY to the path of {SONAME}"
    )


_lock = threading.Lock()
_library = None


def library():
    """libgemimg, loaded at the first call."""
    global _library
    with _lock:
        if _library is None:
            _library = _load()
        return _library
