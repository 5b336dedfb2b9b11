"""One GEM raster picture read through libgemimg: its facts, colours and rows."""

import contextlib
import ctypes
import io
import os
import threading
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
    black_and_white: bool = False  # two colours, white and black
    grey_only: bool = False  # every colour a grey


def _text(raw):
    return (raw or b"").decode("utf-8", "replace")


def _options(module_palette, module_planes, force, watch_each_row):
    return lib.Options(ctypes.sizeof(lib.Options), int(module_palette), int(module_planes),
                       int(force), int(watch_each_row))


class _FileReader:
    """A binary file object as libgemimg's reader: each call seeks and reads.

    The file reads into a buffer of the package's own, and only the bytes it was asked for are
    copied on into libgemimg's: the file object never sees the library's memory, so nothing it
    returns, or keeps and writes to later, can reach past what the library asked for. A file
    that gives more than it was asked for, a count that is not what it read, or text fails the
    read, as Python's own buffered files refuse a raw file that does so: its bytes cannot be
    trusted to be those at the offset."""

    def __init__(self, file):
        self.file = file
        self.error = None
        file.seek(0, os.SEEK_END)
        self.size = file.tell()
        self._scratch = bytearray()
        self.callback = lib.READ_AT(self._read_at)

    def _read_at(self, _context, offset, buffer, count):
        try:
            self.file.seek(offset)
            readinto = getattr(self.file, "readinto", None)
            if readinto is not None:
                got = self._read_into(readinto, count)
                source = (ctypes.c_char * got).from_buffer(self._scratch) if got else b""
            else:
                source = self._read(count)
                got = len(source)
            ctypes.memmove(buffer, source, got)
            return got
        except Exception as error:  # reported as a failed read, raised with the picture's error
            self.error = error
            return 0

    def _read_into(self, readinto, count):
        # A new scratch buffer rather than a larger one: the file may keep a view of the old.
        if len(self._scratch) < count:
            self._scratch = bytearray(count)
        view = memoryview(self._scratch)
        got = 0
        while got < count:
            n = readinto(view[got:count])
            if not n:  # the end of the file, or no bytes ready of a file that does not block
                break
            if not isinstance(n, int) or not 0 < n <= count - got:
                raise OSError(f"the file's readinto() gave {n!r} for a buffer of "
                              f"{count - got} bytes")
            got += n
        return got

    def _read(self, count):
        data = self.file.read(count)
        if data is None:  # no bytes ready of a file that does not block
            return b""
        if not isinstance(data, bytes):
            try:
                data = bytes(memoryview(data))
            except TypeError:
                raise TypeError(f"the file's read() gave {type(data).__name__}, not bytes: open "
                                "the file in binary mode") from None
        if len(data) > count:
            raise OSError(f"the file's read({count}) gave {len(data)} bytes, more than asked for")
        return data


# A stream that cannot seek (a pipe's reader, a socket's file) is read whole into memory, as
# Pillow's Image.open does with one; one that holds more than this is refused rather than let
# fill the memory. GEM files are seldom past a few tens of megabytes.
STREAM_LIMIT = 256 << 20


def _can_seek(file):
    if not hasattr(file, "seek"):
        return False
    seekable = getattr(file, "seekable", None)
    return seekable is None or bool(seekable())


def _read_stream(stream):
    data = bytearray()
    while len(data) <= STREAM_LIMIT:
        block = stream.read(min(1 << 20, STREAM_LIMIT + 1 - len(data)))
        if block is None:
            raise GemimgError("the stream has no bytes ready: give gemimg.open a stream that "
                              "blocks, or its bytes")
        if not isinstance(block, (bytes, bytearray, memoryview)):
            raise TypeError(f"the stream's read() gave {type(block).__name__}, not bytes: open "
                            "it in binary mode")
        if not block:
            return bytes(data)
        data += block
    raise GemimgError(f"the stream cannot seek and holds more than {STREAM_LIMIT} bytes: give "
                      "gemimg.open its bytes or a file that can seek")


class Picture:
    """A GEM raster picture: facts, palette, warnings and rows, read in order.

    Use gemimg.open() to make one. Rows are read once, from the first to the last; close() (or
    a with block) lets go of the file and the module's memory. Threads may share a picture: its
    calls into libgemimg are taken one at a time, so a close() waits for a read under way, and
    reads after it raise ValueError.
    """

    def __init__(self, handle, keep=None, name=""):
        # Reentrant, so that a call made from inside another (the file object's read, called
        # back from libgemimg's) is caught by _using rather than waiting for itself for ever.
        self._lock = threading.RLock()
        self._calling = False
        self._handle = handle
        self._keep = keep  # what the library reads from: the file reader, if any
        self.name = name
        library = lib.library()
        with self._using() as handle:
            state = library.gemimg_state(handle)
            message = _text(library.gemimg_message(handle))
            raw = lib.Facts(size=ctypes.sizeof(lib.Facts))
            library.gemimg_facts(handle, ctypes.byref(raw))
            colours = ctypes.create_string_buffer(3 * raw.palette_entries)
            library.gemimg_palette(handle, colours, raw.palette_entries)
            warnings = [_text(library.gemimg_warning(handle, i))
                        for i in range(library.gemimg_warning_count(handle))]
        if state in (lib.STATE_REFUSED, lib.STATE_FAILED):
            self.close()
            kind = NotGemImage if state == lib.STATE_REFUSED else GemimgError
            raise kind(message) from getattr(keep, "error", None)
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
            black_and_white=bool(raw.black_and_white), grey_only=bool(raw.grey_only),
        )
        self.palette: List[Tuple[int, int, int]] = [
            tuple(colours.raw[i : i + 3]) for i in range(0, 3 * raw.palette_entries, 3)
        ]
        self.warnings: List[str] = warnings
        self._buffer = None

    # Reading.

    def row_bytes(self, form="rgb"):
        """The bytes one row of the form takes."""
        with self._using() as handle:
            return lib.library().gemimg_row_bytes(handle, FORMS[form])

    def read(self, count, form="rgb"):
        """Up to count more rows in the form, as one bytes object; b"" once none are left.

        A read that fails raises GemimgError; a file cut short gives rows to the end all the
        same (see rows_of_the_file and data_end_row)."""
        library = lib.library()
        with self._using() as handle:
            row_bytes = library.gemimg_row_bytes(handle, FORMS[form])
            # No more rows than the picture has: the buffer is made for count of them.
            count = min(count, self.facts.height)
            if count <= 0 or row_bytes == 0:
                return b""
            if self._buffer is None or len(self._buffer) < count * row_bytes:
                self._buffer = ctypes.create_string_buffer(count * row_bytes)
            got = library.gemimg_read(handle, count, FORMS[form], self._buffer, row_bytes)
            if library.gemimg_state(handle) == lib.STATE_FAILED:
                message = _text(library.gemimg_message(handle))
                raise GemimgError(message) from getattr(self._keep, "error", None)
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
        """Where the reading stands, as libgemimg's state (4: every row read); 0 once closed."""
        with self._using(closed=None) as handle:
            return lib.library().gemimg_state(handle) if handle else lib.STATE_EMPTY

    @property
    def message(self):
        """Why reading failed, or where a cut file's data runs out; "" otherwise."""
        with self._using(closed=None) as handle:
            return _text(lib.library().gemimg_message(handle)) if handle else ""

    @property
    def rows_read(self):
        with self._using() as handle:
            return lib.library().gemimg_rows_read(handle)

    @property
    def rows_of_the_file(self):
        """Rows known to be the file's own: all but those past a cut file's data."""
        with self._using() as handle:
            return lib.library().gemimg_rows_of_the_file(handle)

    @property
    def data_end_row(self):
        """The first row (from 1) decoded past the end of a cut file's data, or 0."""
        with self._using() as handle:
            return lib.library().gemimg_data_end_row(handle)

    def describe(self):
        """What gemimg info prints under the file's name."""
        with self._using() as handle:
            return _text(lib.library().gemimg_describe(handle))

    # Lifetime.

    @contextlib.contextmanager
    def _using(self, closed=ValueError):
        """The handle, for calls into libgemimg that no other thread's call for the picture may
        overlap (the library's pictures are for one thread at a time). A closed picture raises
        ValueError, or gives None where closed is None. Strings the library returns are valid
        until its next call for the picture: copy them out before leaving the block."""
        with self._lock:
            if self._calling:  # the file object, called back from a read, using the picture
                raise RuntimeError(
                    "the picture's file cannot use the picture while the picture reads from it")
            if not self._handle and closed is not None:
                raise closed("the picture is closed")
            self._calling = True
            try:
                yield self._handle
            finally:
                self._calling = False

    def close(self):
        lock = getattr(self, "_lock", None)
        if lock is None:  # __init__ did not get as far as making one
            return
        with self._using(closed=None) as handle:
            if handle:
                lib.library().gemimg_close(handle)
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
    """A GEM raster picture from a path, bytes, or a binary file object: one that can seek is
    read as needed, one that cannot (a pipe, a socket's file) is read whole at once, up to
    STREAM_LIMIT bytes.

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
    elif hasattr(source, "read"):
        name = str(getattr(source, "name", "<file>"))
        keep = None
        if _can_seek(source):
            try:
                keep = _FileReader(source)
            except io.UnsupportedOperation:  # seek() says no where there is no seekable()
                pass
        if keep is not None:
            handle = library.gemimg_open_reader(keep.callback, None, keep.size,
                                                ctypes.byref(options))
        else:
            data = _read_stream(source)
            handle = library.gemimg_open_memory(data, len(data), ctypes.byref(options))
    else:
        raise TypeError(f"cannot open a {type(source).__name__}: give a path, bytes or a file")
    if not handle:
        raise MemoryError("there is not enough memory for the picture")
    return Picture(handle, keep, name)
