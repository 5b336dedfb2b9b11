"""gemimg.open of file objects that do not behave as files should (a read that gives more than
asked for, a count that is not what was read, text for bytes, a file that keeps the buffers it
is given), and of streams that cannot seek (a pipe, a socket's file), which are read whole."""

import io
import os
import re
import socket
import threading

import pytest

import gemimg
from gem_files import gem_file

PICTURE = gem_file(200, 50, planes=4)


def _indexes(source):
    with gemimg.open(source) as picture:
        return b"".join(picture.rows("indexes"))


class _Reading:
    """A file in memory that can seek, without readinto(): read() goes through misread."""

    def __init__(self, data, misread):
        self.file = io.BytesIO(data)
        self._misread = misread

    def seek(self, offset, whence=0):
        return self.file.seek(offset, whence)

    def tell(self):
        return self.file.tell()

    def read(self, size=-1):
        return self._misread(self.file, size)


class _ReadingInto(_Reading):
    """The same with readinto(), which goes through misread with the buffer."""

    def readinto(self, buffer):
        return self._misread(self.file, buffer)


def _more_than_asked_for(file, size):
    return file.read(size) + b"\xaa" * (1 << 20)


def _a_count_past_the_buffer(file, buffer):
    return file.readinto(buffer) + 1000


def _a_negative_count_at_the_start(file, buffer):
    at_the_start = file.tell() == 0
    n = file.readinto(buffer)
    return -1 if at_the_start else n


def _a_count_that_is_no_number(file, buffer):
    file.readinto(buffer)
    return "all of it"


def _text(file, size):
    return file.read(size).decode("latin-1")


@pytest.mark.parametrize(
    "kind, misread, cause, says",
    [
        (_Reading, _more_than_asked_for, OSError,
         r"the file's read\(\d+\) gave \d+ bytes, more than asked for"),
        (_ReadingInto, _a_count_past_the_buffer, OSError,
         r"the file's readinto\(\) gave \d+ for a buffer of \d+ bytes"),
        (_ReadingInto, _a_negative_count_at_the_start, OSError,
         r"the file's readinto\(\) gave -1 for a buffer of \d+ bytes"),
        (_ReadingInto, _a_count_that_is_no_number, OSError,
         r"the file's readinto\(\) gave 'all of it' for a buffer of \d+ bytes"),
        (_Reading, _text, TypeError,
         r"the file's read\(\) gave str, not bytes: open the file in binary mode"),
    ],
    ids=["read_more_than_asked_for", "readinto_past_the_buffer", "readinto_negative",
         "readinto_no_number", "read_text"],
)
def test_a_file_that_misreads_fails_the_read_saying_what_it_did(kind, misread, cause, says):
    with pytest.raises(gemimg.GemimgError, match="^reading at byte 0 failed") as raised:
        gemimg.open(kind(PICTURE, misread))
    assert isinstance(raised.value.__cause__, cause)
    assert re.fullmatch(says, str(raised.value.__cause__)), raised.value.__cause__


class _KeepsItsBuffers(io.BytesIO):
    """A file that keeps every buffer it reads into, and writes over all of them when asked."""

    def __init__(self, data):
        super().__init__(data)
        self.kept = []

    def readinto(self, buffer):
        self.scribble()
        self.kept.append(buffer)
        return super().readinto(buffer)

    def scribble(self):
        for buffer in self.kept:
            buffer.cast("B")[:] = b"\x55" * buffer.nbytes


def test_a_file_that_keeps_its_buffers_writes_into_none_of_the_pictures_memory():
    file = _KeepsItsBuffers(PICTURE)
    assert _indexes(file) == _indexes(PICTURE)
    file.scribble()  # the picture and its memory are gone


# Streams that cannot seek.


def _a_pipe(data):
    reader, writer = os.pipe()

    def write():
        with os.fdopen(writer, "wb") as out:
            out.write(data)

    threading.Thread(target=write, daemon=True).start()
    return os.fdopen(reader, "rb")


def _a_socket_file(data):
    here, there = socket.socketpair()

    def send():
        with there:
            there.sendall(data)

    threading.Thread(target=send, daemon=True).start()
    with here:
        return here.makefile("rb")  # which keeps the socket open


class _ReadOnly:
    """An object with read() and close(), nothing more."""

    def __init__(self, data):
        self._file = io.BytesIO(data)
        self.read, self.close = self._file.read, self._file.close


@pytest.mark.parametrize("stream", [_a_pipe, _a_socket_file, _ReadOnly],
                         ids=["pipe", "socket", "read_only"])
def test_a_stream_that_cannot_seek_is_read_whole(stream):
    file = stream(PICTURE)
    try:
        with gemimg.open(file) as picture:
            assert picture.facts.file_size == len(PICTURE)
            rows = b"".join(picture.rows("indexes"))
    finally:
        file.close()
    assert rows == _indexes(PICTURE)


def test_a_stream_longer_than_the_limit_is_refused(monkeypatch):
    monkeypatch.setattr(gemimg._picture, "STREAM_LIMIT", 4096)
    file = _a_pipe(PICTURE)
    with file, pytest.raises(gemimg.GemimgError) as raised:
        gemimg.open(file)
    assert str(raised.value) == (
        "the stream cannot seek and holds more than 4096 bytes: give gemimg.open its bytes or "
        "a file that can seek")
