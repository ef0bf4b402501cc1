"""The end every crash tool's sitting shares: a scratch folder that goes when the sitting ends,
however it ends; its counts told one line a kind; and the verdict the test runner reads,
"1 passed, 0 failed" or "0 passed, 1 failed", with the exit status that goes with it."""
import contextlib
import shutil
import tempfile


@contextlib.contextmanager
def scratch_folder():
    """A fresh folder for the sitting's sessions, removed with all in it at the end."""
    folder = tempfile.mkdtemp()
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def print_counts(counts, line):
    """One line a kind, in the order of their names: `line` formats the kind and its count."""
    for kind in sorted(counts):
        print(line.format(kind, counts[kind]))


def verdict(passed):
    """Prints the verdict and gives the exit status: 0 where the sitting passed."""
    print(f"{1 if passed else 0} passed, {0 if passed else 1} failed")
    return 0 if passed else 1
