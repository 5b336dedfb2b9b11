"""One GEM raster picture read through libgemimg: its facts, colours and rows."""

import ctypes
import os
from dataclasses import dataclass
from typing import List, Optional, Tuple

from . import _library as lib

FORMS = {
    "indexes": lib.PIXELS_INDEXES,
    "grey": lib.PIXELS_GREY,
    "rgb": lib.PIXELS_RGB,
    "rgba": lib.PIXELS_RGBA,
    "packed": lib.PIXELS_PACKED,
}
KINDS = {lib.KIND_MONO: "mono", lib.KIND_PALETTE4: "palette4", lib.KIND_PALETTE8: "palette8",
         lib.KIND_RGB: "rgb"}
PALETTE_SOURCES = {0: "none", 1: "module", 2: "file", 3: "default"}


class GemimgError(OSError):
    """The picture could not be read: the file, the library or the module failed."""


class NotGemImage(GemimgError):
    """The file is not a GEM raster image."""


class TruncatedImage(GemimgError):
    """The file ends before its image data does; data_end_row says in which row."""

    def __init__(self, message, data_end_row):
        super().__init__(message)
        self.data_end_row = data_end_row


@dataclass(frozen=True)
class Facts:
    width: int
    height: int
    kind: str  # "mono", "palette4", "palette8" or "rgb"
    bits_per_pixel: int  # of the "packed" form: 1, 4, 8, or 24 for RGB
    dpi: Optional[Tuple[int, int]]  # None where the file gives no pixel size
    palette_entries: int  # 2, 16, 256, or 0 for RGB
    coloured_entries: int  # those with colours of their own; the rest are grey levels
    palette_source: str  # "none", "module", "file" or "default"
    planes: int
    planes_shown: int
    every_plane: bool
    faithful: bool  # False: the picture mixes planes (warnings say how)
    version: int
    header_words: int
    pattern_length: int
    pixel_width: int  # micrometres
    pixel_height: int
    file_size: int


def _text(raw):
    return (raw or b"").decode("utf-8", "replace")


def _options(module_palette, module_planes, force, watch_each_row):
    return lib.Options(ctypes.sizeof(lib.Options), int(module_palette), int(module_planes),
                       int(force), int(watch_each_row))


class _FileReader:
    """A binary file object as libgemimg's reader: each call seeks and reads into its buffer."""

    def __init__(self, file):
        self.file = file
        self.error = None
        file.seek(0, os.SEEK_END)
        self.size = file.tell()
        self.callback = lib.READ_AT(self._read_at)

    def _read_at(self, _context, offset, buffer, count):
        try:
            self.file.seek(offset)
            target = (ctypes.c_ubyte * count).from_address(buffer)
            if hasattr(self.file, "readinto"):
                got = 0
                view = memoryview(target)
                while got < count:
                    n = self.file.readinto(view[got:])
                    if not n:
                        break
                    got += n
                return got
            data = self.file.read(count)
            ctypes.memmove(target, data, len(data))
            return len(data)
        except Exception as error:  # reported as a failed read, raised with the picture's error
            self.error = error
            return 0


class Picture:
    """A GEM raster picture: facts, palette, warnings and rows, read in order.

    Use gemimg.open() to make one. Rows are read once, from the first to the last; close() (or
    a with block) lets go of the file and the module's memory.
    """

    def __init__(self, handle, keep=None, name=""):
        self._handle = handle
        self._keep = keep  # what the library reads from: the bytes or the file reader
        self.name = name
        library = lib.library()
        state = library.gemimg_state(handle)
        if state in (lib.STATE_REFUSED, lib.STATE_FAILED):
            message = _text(library.gemimg_message(handle))
            self.close()
            kind = NotGemImage if state == lib.STATE_REFUSED else GemimgError
            raise kind(message) from getattr(keep, "error", None)
        raw = lib.Facts()
        library.gemimg_facts(handle, ctypes.byref(raw))
        dpi = (raw.horizontal_dpi, raw.vertical_dpi)
        self.facts = Facts(
            width=raw.width, height=raw.height, kind=KINDS.get(raw.kind, "mono"),
            bits_per_pixel=raw.bits_per_pixel, dpi=dpi if all(dpi) else None,
            palette_entries=raw.palette_entries, coloured_entries=raw.coloured_entries,
            palette_source=PALETTE_SOURCES.get(raw.palette_source, "none"), planes=raw.planes,
            planes_shown=raw.planes_shown, every_plane=bool(raw.every_plane),
            faithful=bool(raw.faithful), version=raw.version, header_words=raw.header_words,
            pattern_length=raw.pattern_length, pixel_width=raw.pixel_width,
            pixel_height=raw.pixel_height, file_size=raw.file_size,
        )
        colours = ctypes.create_string_buffer(3 * raw.palette_entries)
        library.gemimg_palette(handle, colours, raw.palette_entries)
        self.palette: List[Tuple[int, int, int]] = [
            tuple(colours.raw[i : i + 3]) for i in range(0, 3 * raw.palette_entries, 3)
        ]
        self.warnings: List[str] = [
            _text(library.gemimg_warning(handle, i))
            for i in range(library.gemimg_warning_count(handle))
        ]
        self._buffer = None

    # Reading.

    def row_bytes(self, form="rgb"):
        """The bytes one row of the form takes."""
        return lib.library().gemimg_row_bytes(self._live(), FORMS[form])

    def read(self, count, form="rgb"):
        """Up to count more rows in the form, as one bytes object; b"" once none are left.

        A read that fails raises GemimgError; a file cut short gives rows to the end all the
        same (see rows_of_the_file and data_end_row)."""
        handle = self._live()
        library = lib.library()
        row_bytes = library.gemimg_row_bytes(handle, FORMS[form])
        if count <= 0 or row_bytes == 0:
            return b""
        if self._buffer is None or len(self._buffer) < count * row_bytes:
            self._buffer = ctypes.create_string_buffer(count * row_bytes)
        got = library.gemimg_read(handle, count, FORMS[form], self._buffer, row_bytes)
        if library.gemimg_state(handle) == lib.STATE_FAILED:
            raise GemimgError(self.message) from getattr(self._keep, "error", None)
        return self._buffer.raw[: got * row_bytes]

    def rows(self, form="rgb", allow_truncated=False):
        """Every row left, one bytes object each. At the end, a file cut short raises
        TruncatedImage unless allow_truncated."""
        row_bytes = self.row_bytes(form)
        slice_rows = max(1, (1 << 20) // max(row_bytes, 1))
        while True:
            block = self.read(slice_rows, form)
            if not block:
                break
            for start in range(0, len(block), row_bytes):
                yield block[start : start + row_bytes]
        if self.state == lib.STATE_DATA_RAN_OUT and not allow_truncated:
            raise TruncatedImage(self.message, self.data_end_row)

    # Where the reading stands.

    @property
    def state(self):
        return lib.library().gemimg_state(self._handle) if self._handle else lib.STATE_EMPTY

    @property
    def message(self):
        """Why reading failed, or where a cut file's data runs out; "" otherwise."""
        return _text(lib.library().gemimg_message(self._handle)) if self._handle else ""

    @property
    def rows_read(self):
        return lib.library().gemimg_rows_read(self._live())

    @property
    def rows_of_the_file(self):
        """Rows known to be the file's own: all but those past a cut file's data."""
        return lib.library().gemimg_rows_of_the_file(self._live())

    @property
    def data_end_row(self):
        """The first row (from 1) decoded past the end of a cut file's data, or 0."""
        return lib.library().gemimg_data_end_row(self._live())

    def describe(self):
        """What gemimg info prints under the file's name."""
        return _text(lib.library().gemimg_describe(self._live()))

    # Lifetime.

    def _live(self):
        if not self._handle:
            raise ValueError("the picture is closed")
        return self._handle

    def close(self):
        if self._handle:
            lib.library().gemimg_close(self._handle)
            self._handle = None
        self._keep = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def __del__(self):
        self.close()

    def __repr__(self):
        f = getattr(self, "facts", None)
        size = f"{f.width}x{f.height} {f.kind}" if f else "closed"
        return f"<gemimg.Picture {self.name!r} {size}>"


def open(source, *, module_palette=False, module_planes=False, force=False,
         watch_each_row=False):
    """A GEM raster picture from a path, bytes, or a binary file object (read as needed).

    module_palette: the module's colours, never the file's own palette; module_planes: the
    module's default delivery, planes 1 to 4; force: read files the header check refuses.
    Raises NotGemImage for other files, GemimgError when it cannot be read."""
    options = _options(module_palette, module_planes, force, watch_each_row)
    library = lib.library()
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source)
        handle = library.gemimg_open_memory(data, len(data), ctypes.byref(options))
        keep, name = None, "<bytes>"
    elif isinstance(source, (str, os.PathLike)):
        name = os.fspath(source)
        handle = library.gemimg_open_file(os.fsencode(name), ctypes.byref(options))
        keep = None
    elif hasattr(source, "read") and hasattr(source, "seek"):
        keep = _FileReader(source)
        handle = library.gemimg_open_reader(keep.callback, None, keep.size, ctypes.byref(options))
        name = str(getattr(source, "name", "<file>"))
    else:
        raise TypeError(f"cannot open a {type(source).__name__}: give a path, bytes or a file")
    if not handle:
        raise MemoryError("there is not enough memory for the picture")
    return Picture(handle, keep, name)
