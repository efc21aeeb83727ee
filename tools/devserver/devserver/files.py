"""Files of the run folder that hold keys, passwords or settings: readable by their owner only."""

import os


def write_private(path, text):
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(text)
