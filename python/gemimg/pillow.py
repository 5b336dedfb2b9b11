"""A Pillow plugin for GEM raster (.IMG) files: importing this module lets Image.open read them.

Image.open recognises a GEM file by its header and reads the header alone; load() reads the
rows through libgemimg. The mode is the picture's: "1" for black and white, "P" with the
picture's colours for other palette pictures, "L" where every colour is a grey, "RGB" for true
colour; info["dpi"] is the file's pixel size. draft() reduces the size by a whole factor while
loading (the middle pixel of each block of "1" and "P" pictures, the mean of each block of "L"
and "RGB"), so thumbnail() never holds a large scan whole. A file cut short raises OSError when
loaded unless ImageFile.LOAD_TRUNCATED_IMAGES is set; then the rows the file holds are shown and
the rest left at 0.
"""

import math
import struct
import threading
import warnings

from PIL import Image, ImageFile, ImagePalette

from . import _library as lib
from . import _picture

FORMAT = "GEM"
DECODER = "gemimg"
MIME_TYPE = "image/x-gem"
EXTENSIONS = [".img", ".ximg"]

# About this much pixel data is read from the library at a time.
_READ_BYTES = 1 << 20

BLACK_AND_WHITE = [(0, 0, 0), (255, 255, 255)]


class PictureWarning(UserWarning):
    """What the picture lacks of the file (planes the module mixes or drops, an unused palette)."""


def _accept(prefix):
    # The header check's rules that the 8 header words alone decide. The library's check in the
    # open has the last word (it also reads an XIMG header past these 16 bytes).
    if len(prefix) < 16:
        return False
    version, words, planes, _, _, _, width, height = struct.unpack(">8H", prefix[:16])
    return version < 256 and words >= 8 and 1 <= planes <= 32 and width > 0 and height > 0


def _natural_mode(picture):
    """The mode the picture is, and the form and raw mode its rows come in at full size."""
    kind = picture.facts.kind
    if kind == "rgb":
        return "RGB", "rgb", "RGB"
    if kind == "mono":
        if picture.palette == BLACK_AND_WHITE:
            return "1", "packed", "1"  # a packed bit 1 is white, as in Pillow
        if picture.palette == BLACK_AND_WHITE[::-1]:
            return "1", "packed", "1;I"
        return "P", "indexes", "P"
    if all(r == g == b for r, g, b in picture.palette):
        return "L", "grey", "L"
    return "P", "indexes", "P"


class _Plan:
    """How load() fills the image: the picture's rows in a form, reduced by a whole factor."""

    def __init__(self, picture):
        self.picture = picture
        self.full_size = (picture.facts.width, picture.facts.height)
        self.natural = _natural_mode(picture)
        self.error = None
        self.choose(self.natural[0], 1)

    def choose(self, mode, scale):
        self.mode, self.scale = mode, scale
        width, height = self.full_size
        self.size = (math.ceil(width / scale), math.ceil(height / scale))
        if mode == self.natural[0] and scale == 1:
            _, self.form, self.rawmode = self.natural
        elif mode == "1":
            self.form, self.rawmode = "grey", "1;8"  # a grey 255 is white, 0 black
        else:
            self.form, self.rawmode = {"P": "indexes", "L": "grey", "RGB": "rgb"}[mode], mode

    # Loading.

    def fill(self, image):
        if self.error is not None:
            raise self.error
        picture = self.picture
        try:
            raw = Image._getdecoder(self.mode, "raw", (self.rawmode, 0, 1))
            raw.setimage(image, (0, 0) + self.size)
            try:
                for block in self._blocks():
                    raw.decode(block)
            except _picture.GemimgError:
                if not ImageFile.LOAD_TRUNCATED_IMAGES:
                    raise
            finally:
                raw.cleanup()
            if picture.state != lib.STATE_DONE:
                if not ImageFile.LOAD_TRUNCATED_IMAGES:
                    raise OSError(picture.message)
                self._blank_from(image, self._first_row_not_held(picture.rows_of_the_file))
        except OSError as error:
            self.error = error
            raise
        finally:
            picture.close()

    def _slices(self, rows_at_a_time):
        row_bytes = self.picture.row_bytes(self.form)
        rows = max(1, _READ_BYTES // max(row_bytes, 1))
        rows = max(rows_at_a_time, rows - rows % rows_at_a_time)
        while True:
            block = self.picture.read(rows, self.form)
            if not block:
                return
            yield block, row_bytes

    def _blocks(self):
        """Rows of the image to be, as bytes in the raw mode."""
        scale = self.scale
        if scale == 1:
            for block, _ in self._slices(1):
                yield block
        elif self.mode in ("L", "RGB"):
            width = self.full_size[0]
            for block, row_bytes in self._slices(scale):
                strip = Image.frombytes(self.mode, (width, len(block) // row_bytes), block)
                yield strip.reduce(scale).tobytes()
        else:
            yield from self._sampled(scale)

    def _sampled(self, scale):
        # The pixel at the middle of each scale x scale block, or the last of a block cut short.
        width, height = self.full_size
        middle = scale // 2
        out_width = self.size[0]
        wanted = [min(j * scale + middle, height - 1) for j in range(self.size[1])]
        first = 0
        next_out = 0
        for block, row_bytes in self._slices(scale):
            rows = len(block) // row_bytes
            out = []
            while next_out < len(wanted) and wanted[next_out] < first + rows:
                start = (wanted[next_out] - first) * row_bytes
                row = block[start : start + width]
                sampled = row[middle::scale]
                if len(sampled) < out_width:
                    sampled += row[-1:]
                out.append(sampled)
                next_out += 1
            first += rows
            yield b"".join(out)

    def _first_row_not_held(self, rows_of_the_file):
        # The first row of the image made from any row the file does not hold.
        scale = self.scale
        if self.mode in ("L", "RGB") or scale == 1:
            return rows_of_the_file // scale
        middle = scale // 2
        for j in range(self.size[1]):
            if min(j * scale + middle, self.full_size[1] - 1) >= rows_of_the_file:
                return j
        return self.size[1]

    def _blank_from(self, image, row):
        width, height = self.size
        if row >= height:
            return
        raw = Image._getdecoder(self.mode, "raw", (self.rawmode, 0, 1))
        raw.setimage(image, (0, row, width, height))
        raw.decode(bytes(len(self._zero_row()) * (height - row)))
        raw.cleanup()

    def _zero_row(self):
        width = self.size[0]
        if self.rawmode in ("1", "1;I"):
            return bytes((width + 7) // 8)
        return bytes(width * (3 if self.mode == "RGB" else 1))

    def close(self):
        self.picture.close()


class _Decoder(ImageFile.PyDecoder):
    _pulls_fd = True  # the picture reads the file itself

    def decode(self, buffer):
        self.args[0].fill(self.im)
        return -1, 0


class GemImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "GEM raster image"

    def _open(self):
        # Held by load(), draft() and close(): Pillow's load() is not made for threads sharing
        # an image (each would decode into it, from a picture read once), so the first thread
        # loads it and the others wait and find it loaded.
        self._gem_lock = threading.RLock()
        try:
            picture = _picture.open(self.fp)
        except _picture.NotGemImage as refusal:
            raise SyntaxError(str(refusal)) from None
        self._gem = _Plan(picture)
        self._gem_palette = None
        if self._gem.mode == "P":
            colours = b"".join(bytes(colour) for colour in picture.palette)
            self._gem_palette = ImagePalette.raw("RGB", colours)
        self._use_plan()
        if picture.facts.dpi:
            self.info["dpi"] = picture.facts.dpi
        for warning in picture.warnings:
            named = f"{self.filename}: {warning}" if self.filename else warning
            warnings.warn(named, PictureWarning, stacklevel=2)

    def _use_plan(self):
        plan = self._gem
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = plan.mode  # Pillow 10.1 on keeps the mode behind a property
        else:
            self.mode = plan.mode
        self._size = plan.size
        self.palette = self._gem_palette if plan.mode == "P" else None
        self.tile = [(DECODER, (0, 0) + plan.size, 0, plan)]

    def load(self):
        with self._gem_lock:
            return super().load()

    def draft(self, mode, size):
        """Reads the picture as mode "L" or "RGB" when asked, and reduced by the largest whole
        factor that keeps it at least size; returns the mode and the box of the image made that
        the whole picture covers."""
        with self._gem_lock:
            if not self.tile or getattr(self, "_gem", None) is None:
                return None
            plan = self._gem
            width, height = plan.full_size
            chosen = mode if mode in ("L", "RGB") else plan.natural[0]
            scale = 1
            if size and size[0] > 0 and size[1] > 0:
                # Pillow's thumbnail() asks for sizes that need not be whole numbers.
                scale = max(1, int(min(width // size[0], height // size[1])))
            plan.choose(chosen, scale)
            self._use_plan()
            return self.mode, (0, 0, width / scale, height / scale)

    def close(self):
        with self._gem_lock:
            plan = getattr(self, "_gem", None)
            if plan is not None:
                plan.close()
            super().close()


Image.register_open(FORMAT, GemImageFile, _accept)
Image.register_decoder(DECODER, _Decoder)
Image.register_extensions(FORMAT, EXTENSIONS)
Image.register_mime(FORMAT, MIME_TYPE)
