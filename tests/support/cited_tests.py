#!/usr/bin/env python3
"""Holds the tests a source file's comments cite to the tests there are.

usage: cited_tests.py TESTS_FOLDER SOURCE...

A comment cites a GoogleTest case as Fixture.Name, Fixture.NameStart... (any case whose name
starts so) or Fixture.* (any case of the fixture), and a test of ctest by its name (crash_..._test),
which tests/CMakeLists.txt adds. Fails naming every citation that no test answers, and when a
source cites none at all: a check that finds nothing to check holds nothing.
"""
import pathlib
import re
import sys

GTEST_CITED = re.compile(r"\b([A-Z]\w*Test)\.(\*|\w+(?:\.\.\.)?)")
CTEST_CITED = re.compile(r"\b([a-z][a-z0-9]*(?:_[a-z0-9]+)*_test)\b")
GTEST_DEFINED = re.compile(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)")
CTEST_DEFINED = re.compile(r"\badd_test\(\s*NAME\s+([\w]+)")


def comments(text):
    return "\n".join(line.split("//", 1)[1] for line in text.splitlines() if "//" in line)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    tests = pathlib.Path(argv[1])
    cases = set()
    for source in sorted(tests.rglob("*.cpp")) + sorted(tests.rglob("*.h")):
        cases.update(GTEST_DEFINED.findall(source.read_text(encoding="utf-8")))
    ctests = set(CTEST_DEFINED.findall((tests / "CMakeLists.txt").read_text(encoding="utf-8")))

    def answered(fixture, name):
        if name == "*":
            return any(f == fixture for f, _ in cases)
        if name.endswith("..."):
            start = name[: -len("...")]
            return any(f == fixture and n.startswith(start) for f, n in cases)
        return (fixture, name) in cases

    wrong = []
    for path in argv[2:]:
        text = comments(pathlib.Path(path).read_text(encoding="utf-8"))
        cited = GTEST_CITED.findall(text)
        cited_ctests = CTEST_CITED.findall(text)
        if not cited and not cited_ctests:
            wrong.append(f"{path}: cites no test")
        wrong += [f"{path}: {f}.{n}" for f, n in cited if not answered(f, n)]
        wrong += [f"{path}: {n}" for n in cited_ctests if n not in ctests]
        print(f"{path}: {len(cited) + len(cited_ctests)} citations")
    for line in wrong:
        print(f"no such test: {line}", file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
