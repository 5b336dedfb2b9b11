"""One picture used from several threads at once: reads, closes and Pillow loads are taken one at
a time, a picture closed under a reader makes its next read raise ValueError, and the file
object itself cannot close the picture in the middle of a read."""

import io
import threading
import time

import pytest
from PIL import Image

import gemimg
import gemimg.pillow
from gem_files import gem_file

pytestmark = pytest.mark.filterwarnings("ignore::gemimg.pillow.PictureWarning")

PICTURE = gem_file(640, 400, planes=4)
ROW_BYTES = 640 * 3
ROUNDS = 20


def _all_at_once(*work):
    """Runs each of work in a thread of its own, started together; the exceptions they raised."""
    start = threading.Barrier(len(work))
    raised = []

    def run(job):
        start.wait()
        try:
            job()
        except Exception as error:  # any, to be asserted in the test
            raised.append(error)

    threads = [threading.Thread(target=run, args=(job,)) for job in work]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return raised


def _reader(picture, blocks, begun):
    def read():
        try:
            while True:
                block = picture.read(3, "rgb")
                if not block:
                    return
                blocks.append(block)
                begun.set()
        except ValueError as error:
            assert str(error) == "the picture is closed"

    return read


@pytest.mark.parametrize("closer", [True, False], ids=["closed_while_read", "read_to_the_end"])
def test_threads_reading_one_picture_share_its_rows(closer):
    whole = 400 * ROW_BYTES
    for _ in range(ROUNDS):
        picture = gemimg.open(io.BytesIO(PICTURE))
        blocks = []
        begun = threading.Event()  # set once a block is read
        work = [_reader(picture, blocks, begun) for _ in range(3)]

        def close_among_the_reads():
            begun.wait()
            picture.close()

        if closer:
            work.append(close_among_the_reads)
        assert _all_at_once(*work) == []
        assert all(len(block) % ROW_BYTES == 0 for block in blocks)
        got = sum(len(block) for block in blocks)
        assert got <= whole if closer else got == whole
        picture.close()
        with pytest.raises(ValueError, match="^the picture is closed$"):
            picture.read(1)


class _HeldRead(io.BytesIO):
    """A file whose read, once armed, tells that it has begun and waits to be let go on."""

    def __init__(self, data):
        super().__init__(data)
        self.armed = False
        self.begun = threading.Event()
        self.go_on = threading.Event()

    def readinto(self, buffer):
        if self.armed:
            self.armed = False
            self.begun.set()
            self.go_on.wait(10)
            time.sleep(0.01)  # the closer, let go on, is then well into close()
        return super().readinto(buffer)


def test_closing_a_picture_waits_for_the_read_under_way():
    for _ in range(ROUNDS // 4):
        file = _HeldRead(PICTURE)
        picture = gemimg.open(file)
        file.armed = True
        got = []
        reader = threading.Thread(target=lambda: got.append(picture.read(400, "rgb")))
        reader.start()
        assert file.begun.wait(10)
        closer = threading.Thread(target=picture.close)
        closer.start()
        file.go_on.set()
        reader.join()
        closer.join()
        assert len(got[0]) == 400 * ROW_BYTES  # the read went on to its end
        with pytest.raises(ValueError, match="^the picture is closed$"):
            picture.read(1)


class _ClosesThePicture(io.BytesIO):
    picture = None

    def readinto(self, buffer):
        if self.picture is not None:
            self.picture.close()
        return super().readinto(buffer)


def test_the_file_cannot_close_the_picture_while_it_is_read():
    file = _ClosesThePicture(PICTURE)
    picture = gemimg.open(file)
    file.picture = picture
    with pytest.raises(gemimg.GemimgError, match=r"^reading at byte \d+ failed") as raised:
        picture.read(400)
    assert str(raised.value.__cause__) == (
        "the picture's file cannot use the picture while the picture reads from it")
    file.picture = None
    picture.close()
    with pytest.raises(ValueError, match="^the picture is closed$"):
        picture.read(1)


def test_four_threads_loading_one_pillow_image_each_get_it_whole():
    with Image.open(io.BytesIO(PICTURE)) as expected:
        expected.load()
        pixels = expected.tobytes()
    for _ in range(ROUNDS):
        image = Image.open(io.BytesIO(PICTURE))
        assert _all_at_once(*[image.load] * 4) == []
        assert image.tobytes() == pixels
