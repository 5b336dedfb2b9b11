"""Small GEM raster files made by the tests, and a file object that counts what is read."""

import io
import struct


def _counting_up(y, row_bytes):
    return bytes((y + i) & 0xFF for i in range(row_bytes))


def gem_file(width, height, row=_counting_up, planes=1, extra=b"", pixel_size=85):
    """A GEM file whose every plane row is row(y, row_bytes), as bit strings; extra is a header
    extension (ximg_palette)."""
    row_bytes = (width + 7) // 8
    header = struct.pack(">8H", 1, 8 + len(extra) // 2, planes, 2, pixel_size, pixel_size, width,
                         height)
    data = bytearray(header + extra)
    for y in range(height):
        line = row(y, row_bytes)
        for _ in range(planes):
            for start in range(0, row_bytes, 255):
                piece = line[start : start + 255]
                data += bytes([0x80, len(piece)]) + piece
    return bytes(data)


def ximg_palette(colours):
    """An XIMG header extension: the marker, RGB, and red, green, blue words of 0 to 1000."""
    words = [w for colour in colours for w in colour]
    return b"XIMG" + struct.pack(f">H{len(words)}H", 0, *words)


class CountingFile:
    """A binary file in memory that counts the bytes read from it."""

    def __init__(self, data):
        self._file = io.BytesIO(data)
        self.bytes_read = 0

    def read(self, size=-1):
        data = self._file.read(size)
        self.bytes_read += len(data)
        return data

    def readinto(self, buffer):
        n = self._file.readinto(buffer)
        self.bytes_read += n
        return n

    def seek(self, offset, whence=0):
        return self._file.seek(offset, whence)

    def tell(self):
        return self._file.tell()
