#!/usr/bin/env python3
"""Tests of check_dependencies.py on a small project of its own: a clean tree
passes, and each kind of fault in it is found."""

import copy
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leaves no __pycache__ in scripts/
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_dependencies as cd  # noqa: E402

# A small project: the engine, the UI on it, the test helpers, the frame and a
# subsystem, with one test program and a fixture header of the frame's.
BASE_FILES = {
    "src/host/db/value.h": "#pragma once\n",
    "src/host/db/value.cpp": '#include "host/db/value.h"\n#include "host/db/internal/store.h"\n',
    "src/host/db/internal/store.h": "#pragma once\n",
    "src/host/ui/form.h": '#pragma once\n#include "host/db/value.h"\n',
    "src/host/ui/form.cpp": '#include "host/ui/form.h"\n',
    "src/host/testing/fixture.h": '#pragma once\n#include "host/ui/form.h"\n',
    "src/host/testing/fixture.cpp": '#include "host/testing/fixture.h"\n',
    "src/frame/job.h": '#pragma once\n#include "host/ui/form.h"\n',
    "src/frame/job.cpp": '#include "frame/job.h"\n#include "host/db/value.h"\n',
    "src/frame/frame_fixture.h": '#pragma once\n#include "host/testing/fixture.h"\n',
    "src/frame/job_test.cpp": '#include "frame/frame_fixture.h"\n#include "frame/job.h"\n',
    "src/reports/a/a.cpp": '#include "frame/job.h"\n',
}
BASE_TARGETS = {
    # name: (kind, folder, sources, links, role)
    "host_db": ("STATIC_LIBRARY", "src/host/db", ["value.cpp"], ["SQLite::SQLite3"], "code"),
    "host_ui": ("STATIC_LIBRARY", "src/host/ui", ["form.cpp"], ["host_db"], "code"),
    "host_testing": ("STATIC_LIBRARY", "src/host/testing", ["fixture.cpp"], ["host_ui"], "test"),
    "frame": ("STATIC_LIBRARY", "src/frame", ["job.cpp"], ["host_ui", "host_db"], "code"),
    "frame_tests": ("EXECUTABLE", "src/frame", ["job_test.cpp"], ["frame", "host_testing", "GTest::gtest"], "code"),
    "reports_a": ("STATIC_LIBRARY", "src/reports/a", ["a.cpp"], ["frame"], "code"),
}


def add_file(path, text):
    def change(files, targets):
        files[path] = text
    return change


def link(target, dep):
    def change(files, targets):
        targets[target][3].append(dep)
    return change


def unlink(target, dep):
    def change(files, targets):
        targets[target][3].remove(dep)
    return change


def add_target(name, kind, folder, sources, links, role="code"):
    def change(files, targets):
        targets[name] = (kind, folder, list(sources), list(links), role)
    return change


def add_source(target, source, text):
    def change(files, targets):
        folder = targets[target][1]
        files[folder + "/" + source] = text
        targets[target][2].append(source)
    return change


def both(*changes):
    def change(files, targets):
        for c in changes:
            c(files, targets)
    return change


CASES = [
    # (what, change, a text every expected problem holds; None: no problem)
    ("the project as it stands", None, None),
    ("a library includes a header of a library it does not link",
     add_source("host_ui", "grid.cpp", '#include "frame/job.h"\n'), "which host_ui does not link"),
    ("a header that nothing includes and that includes test code is test code",
     add_file("src/frame/old_fixture.h", '#include "host/testing/fixture.h"\n'), None),
    ("a library reaches a header only through another library's links",
     add_source("reports_a", "b.cpp", '#include "host/db/value.h"\n'), "which reports_a does not link"),
    ("a library links a library of the layer above it",
     both(link("host_ui", "frame"), add_file("src/host/ui/grid.h", '#include "frame/job.h"\n')),
     "lies above it"),
    ("within the host, a library links one of a later folder",
     both(link("host_db", "host_ui"), add_file("src/host/db/more.h", '#include "host/ui/form.h"\n')),
     "lies above it"),
    ("a library links a library that none of its files includes", link("reports_a", "host_ui"),
     "which none of its files includes"),
    ("a test links again what its library links", link("frame_tests", "host_ui"), "which frame links already"),
    ("a test links what none of its files includes",
     both(add_target("host_extra", "STATIC_LIBRARY", "src/host/schema", ["extra.cpp"], ["host_db"]),
          add_file("src/host/schema/extra.cpp", '#include "host/db/value.h"\n'), link("frame_tests", "host_extra")),
     "frame_tests links host_extra, which none of its files includes"),
    ("a test includes what its TEST_DEPS give",
     add_source("frame_tests", "more_test.cpp", '#include "host/testing/fixture.h"\n'), None),
    ("a test includes what neither its library nor its TEST_DEPS give",
     both(add_file("src/reports/a/a.h", "#pragma once\n"),
          add_source("frame_tests", "more_test.cpp", '#include "reports/a/a.h"\n')),
     "which frame_tests does not link"),
    ("a fixture header includes what its folder's tests do not link",
     both(add_file("src/reports/a/a.h", "#pragma once\n"),
          add_file("src/frame/frame_fixture.h", '#include "reports/a/a.h"\n#include "host/testing/fixture.h"\n')),
     "which the tests of src/frame does not link"),
    ("production code includes a test peer's header",
     both(add_target("host_ui_peer", "STATIC_LIBRARY", "src/host/ui", ["peer.cpp"], ["host_ui"], "test"),
          add_file("src/host/ui/peer.cpp", '#include "host/ui/peer.h"\n#include "host/ui/form.h"\n'),
          add_file("src/host/ui/peer.h", "#pragma once\n"),
          link("frame_tests", "host_ui_peer"),
          add_source("frame_tests", "peer_test.cpp", '#include "host/ui/peer.h"\n'),
          add_source("frame", "uses_peer.cpp", '#include "host/ui/peer.h"\n')),
     "which frame does not link"),
    ("a library links test code",
     both(link("frame", "host_testing"), add_source("frame", "t.cpp", '#include "host/testing/fixture.h"\n')),
     "which is test code"),
    ("a folder inside a library is included from outside it",
     add_source("frame", "deep.cpp", '#include "host/db/internal/store.h"\n'), "only host_db includes it"),
    ("the tests of a library include its inner folder",
     add_source("frame_tests", "deep_test.cpp", '#include "host/db/internal/store.h"\n'), "only host_db includes it"),
    ("a program reaches through a shared header what it does not link",
     both(add_file("bench/bench_common.h", '#include "host/ui/form.h"\n'),
          add_target("ui_bench", "EXECUTABLE", "bench", ["ui_bench.cpp"], ["host_ui"]),
          add_file("bench/ui_bench.cpp", '#include "bench_common.h"\n'),
          add_target("db_bench", "EXECUTABLE", "bench", ["db_bench.cpp"], ["host_db"]),
          add_file("bench/db_bench.cpp", '#include "bench_common.h"\n#include "host/db/value.h"\n')),
     "included by db_bench, includes src/host/ui/form.h of host_ui, which db_bench does not link"),
    ("a folder of which this build makes no target is left alone",
     add_file("bench/bench_common.h", '#include "host/ui/form.h"\n'), None),
    ("two subsystem libraries link each other",
     both(add_target("reports_b", "STATIC_LIBRARY", "src/reports/b", ["b.cpp"], ["reports_a"]),
          add_file("src/reports/b/b.cpp", '#include "reports/a/a.h"\n'), add_file("src/reports/a/a.h", "#pragma once\n"),
          link("reports_a", "reports_b"), add_source("reports_a", "uses_b.cpp", '#include "reports/b/b.h"\n'),
          add_file("src/reports/b/b.h", "#pragma once\n")),
     "libraries in a cycle"),
    ("a host folder of no known place in the order",
     both(add_target("host_misc", "STATIC_LIBRARY", "src/host/misc", ["m.cpp"], ["host_db"]),
          add_file("src/host/misc/m.cpp", '#include "host/db/value.h"\n')),
     "HOST_ORDER"),
    ("two libraries in one folder",
     both(add_target("frame_more", "STATIC_LIBRARY", "src/frame", ["more.cpp"], ["host_db"]),
          add_file("src/frame/more.cpp", '#include "host/db/value.h"\n'), link("reports_a", "frame_more"),
          add_source("reports_a", "more_user.cpp", '#include "frame/more.h"\n'),
          add_file("src/frame/more.h", "#pragma once\n")),
     "one library per folder"),
]


def run(change):
    files = dict(BASE_FILES)
    targets = copy.deepcopy(BASE_TARGETS)
    if change:
        change(files, targets)
    with tempfile.TemporaryDirectory(prefix="check_dependencies_") as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        lines = []
        for name, (kind, folder, sources, links, role) in targets.items():
            lines.append(f"target\t{name}\t{kind}\t{os.path.join(root, folder)}\t{role}")
            lines += [f"source\t{name}\t{os.path.join(root, folder, s)}" for s in sources]
            lines += [f"link\t{name}\t{l}" for l in links]
        described = os.path.join(root, "targets.txt")
        with open(described, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        try:
            found = cd.read_targets(described, root)
            cd.mark_tests(found)
            all_files = cd.project_files(root)
            return cd.check(found, root, all_files, cd.includes_of(root, all_files))
        except cd.Problem as e:
            return [str(e)]


class CheckDependencies(unittest.TestCase):
    def test_cases(self):
        for what, change, expected in CASES:
            with self.subTest(what):
                problems = run(change)
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(problems, "no problem found")
                    self.assertTrue(any(expected in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
