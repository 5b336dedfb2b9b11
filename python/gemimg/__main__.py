"""python3 -m gemimg FILE...: describes each file as `gemimg info` does, through libgemimg.

The description comes from the library, which words it as the command does; messages go to
standard error as the command's do, and the exit status is the command's: 0 done, 1 a file is
not a GEM raster image, 2 a file or the library could not be used.
"""

import argparse
import os
import sys

from . import _picture
from ._library import LibraryNotFound

EXIT_OK, EXIT_REFUSED, EXIT_TROUBLE = 0, 1, 2


def _arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m gemimg",
        description="Describe GEM raster (.IMG) files as `gemimg info` does.",
    )
    parser.add_argument("files", nargs="+", metavar="FILE")
    parser.add_argument("--palette", choices=("file", "module"), default="file",
                        help="the colours a conversion would use (default: file)")
    parser.add_argument("--planes", choices=("file", "module"), default="file",
                        help="the planes a conversion would show (default: file)")
    return parser.parse_args(argv)


def _say(text):
    sys.stderr.write(f"gemimg: {text}\n")
    sys.stderr.flush()


def main(argv=None):
    args = _arguments(argv)
    out = sys.stdout.buffer
    worst = EXIT_OK
    printed = False
    for name in args.files:
        try:
            picture = _picture.open(name, module_palette=args.palette == "module",
                                    module_planes=args.planes == "module")
        except LibraryNotFound as error:
            _say(str(error))
            return EXIT_TROUBLE
        except _picture.GemimgError as error:
            refused = isinstance(error, _picture.NotGemImage)
            message = str(error)
            # The library names an unreadable file itself.
            _say(message if message.startswith("cannot read '") else f"{name}: {message}")
            worst = max(worst, EXIT_REFUSED if refused else EXIT_TROUBLE)
            continue
        with picture:
            for warning in picture.warnings:
                _say(f"warning: {name}: {warning}")
            text = os.fsencode(name) + b"\n" + picture.describe().encode("utf-8")
        out.write((b"\n" if printed else b"") + text)
        out.flush()
        printed = True
    return worst


if __name__ == "__main__":
    sys.exit(main())
