#!/usr/bin/env python3
"""Checks the includes of the sources against the libraries their targets link.

CMake writes what each target is made of and what it links (targets.txt in
the build folder); this script reads it with the sources and fails when

  - a file includes a header of a target that its own target does not link
    (a test also sees what its folder's library links, and its TEST_DEPS);
  - a file includes a header of a folder without a target of its own (such
    as host/db/internal) from outside the target that owns that folder;
  - a library links a library of a layer above its own (host <- frame <- the
    subsystems <- app, and within host the order of HOST_ORDER), links code
    that only tests use, or takes part in a cycle;
  - a target links a library of the project that none of its files includes
    (only its tests use it: it belongs in TEST_DEPS), or a test links again
    what its folder's library links already.

A header belongs to the target that compiles the source of the same name
beside it; any other header to its folder's library, or to the folder's
tests when only test code includes it, or nothing includes it and it
includes test code (in a folder of test code only, to its test library).

    check_dependencies.py --targets build/targets.txt --root .
"""

import argparse
import os
import re
import sys
from collections import defaultdict

# The host layer's folders from the bottom up: each may use only those before it.
HOST_ORDER = ["db", "platform", "db/dbf", "schema", "ui", "ui/qt", "net", "session", "framework", "card", "testing"]
RANK_FRAME = 100
RANK_SUBSYSTEM = 200
RANK_APP = 300
RANK_BENCH = 400

HEADER_SUFFIXES = (".h", ".hpp")
SOURCE_SUFFIXES = (".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


class Problem(Exception):
    pass


def rank(folder):
    """The layer of a folder (relative to the root, with "/")."""
    parts = folder.split("/")
    if parts[0] == "bench":
        return RANK_BENCH
    if parts[0] != "src" or len(parts) < 2:
        raise Problem(f"{folder}: not a folder of src/ or bench/")
    top = parts[1]
    if top == "host":
        inner = "/".join(parts[2:])
        best = None
        for i, name in enumerate(HOST_ORDER):
            if inner == name or inner.startswith(name + "/"):
                if best is None or len(name) > len(HOST_ORDER[best]):
                    best = i
        if best is None:
            raise Problem(f"{folder}: a host folder that HOST_ORDER of {os.path.basename(__file__)} does not place")
        return best
    if top == "frame":
        return RANK_FRAME
    if top == "app":
        return RANK_APP
    return RANK_SUBSYSTEM


class Target:
    def __init__(self, name, kind, folder):
        self.name = name
        self.kind = kind  # STATIC_LIBRARY, EXECUTABLE, or FOLDER for the stand-ins below
        self.folder = folder
        self.sources = []
        self.links = []  # the project's targets only, in the order declared
        self.test = False

    def __repr__(self):
        return self.name


def read_targets(path, root):
    targets = {}
    raw_links = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "target":
                _, name, kind, folder, role = fields
                if kind == "INTERFACE_LIBRARY":  # a library of headers only
                    kind = "STATIC_LIBRARY"
                rel = os.path.relpath(folder, root).replace(os.sep, "/")
                targets[name] = Target(name, kind, rel)
                targets[name].test = role == "test"
            elif fields[0] == "source":
                _, name, source = fields
                targets[name].sources.append(os.path.relpath(source, root).replace(os.sep, "/"))
            elif fields[0] == "link":
                raw_links.append((fields[1], fields[2]))
    ours = {n: t for n, t in targets.items() if t.folder.split("/")[0] in ("src", "bench")}
    for name, dep in raw_links:
        if name in ours and dep in ours and dep not in ours[name].links:
            ours[name].links.append(dep)
    return ours


def mark_tests(targets):
    """Test programs (*_tests) are test code, as are the libraries marked so."""
    for t in targets.values():
        t.test = t.test or (t.kind == "EXECUTABLE" and t.name.endswith("_tests"))


def project_files(root):
    files = []
    for top in ("src", "bench"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for n in names:
                if n.endswith(HEADER_SUFFIXES + SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(folder, n), root).replace(os.sep, "/"))
    return sorted(files)


def includes_of(root, files):
    """file -> [(line, included file)] for the includes that name a file of the project."""
    present = set(files)
    result = {}
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        found = []
        for m in INCLUDE.finditer(text):
            name = m.group(1)
            line = text.count("\n", 0, m.start()) + 1
            for candidate in ("src/" + name, os.path.normpath(os.path.join(os.path.dirname(f), name)).replace(os.sep, "/")):
                if candidate in present:
                    found.append((line, candidate))
                    break
        result[f] = found
    return result


def check(targets, root, files, includes, missing=None):
    """The problems found, one text each; `missing` collects, per target, the
    libraries its includes ask it to link."""
    problems = []
    missing = {} if missing is None else missing
    folders_with_targets = {t.folder for t in targets.values()}
    libraries = defaultdict(list)  # folder -> its libraries that are not test code
    for t in targets.values():
        if t.kind == "STATIC_LIBRARY" and not t.test:
            libraries[t.folder].append(t)
    for folder, libs in sorted(libraries.items()):
        if len(libs) > 1:
            problems.append(f"{folder}: one library per folder, not {', '.join(sorted(l.name for l in libs))}")
    library = {folder: libs[0] for folder, libs in libraries.items()}

    owner = {}
    for t in targets.values():
        for s in t.sources:
            owner.setdefault(s, t)

    def target_folder(folder):
        """The nearest folder, the folder itself or one above it, that has a target."""
        while folder and folder not in folders_with_targets:
            folder = os.path.dirname(folder)
        return folder

    # Headers: the target of the source beside them, or their folder's.
    includers = defaultdict(list)
    for f, incs in includes.items():
        for _, g in incs:
            includers[g].append(f)
    loose = [f for f in files if f not in owner and f.endswith(HEADER_SUFFIXES)]
    for h in loose:
        stem = os.path.splitext(h)[0]
        for suffix in SOURCE_SUFFIXES:
            if stem + suffix in owner:
                owner[h] = owner[stem + suffix]
                break
    loose = [h for h in loose if h not in owner]
    test_side = {h: bool(includers[h]) for h in loose}
    changed = True
    while changed:
        changed = False
        for h in loose:
            if not test_side[h]:
                continue
            for f in includers[h]:
                if (f in owner and not owner[f].test) or (f in test_side and not test_side[f]):
                    test_side[h] = False
                    changed = True
                    break

    def allowed(t):
        """What the files of a target may include: itself, what it links, and for a
        target other than its folder's library what that library links."""
        seen = {t.name}
        for d in t.links:
            seen.add(d)
            if targets[d].folder == t.folder and d != t.name and t.kind != "FOLDER":
                seen.update(targets[d].links)
        return seen

    stand_ins = {}

    def stand_in(folder, tests):
        key = (folder, tests)
        if key not in stand_ins:
            name = f"the tests of {folder}" if tests else f"the files of {folder}"
            s = Target(name, "FOLDER", folder)
            s.test = tests
            members = [t for t in targets.values() if t.folder == folder and (t.test == tests or not tests)]
            if tests and not members:
                members = [library[folder]] if folder in library else []
            for m in members:
                for d in sorted(allowed(m)):
                    if d not in s.links:
                        s.links.append(d)
            stand_ins[key] = s
        return stand_ins[key]

    def place(h):
        folder = target_folder(os.path.dirname(h))
        test_libraries = [t for t in targets.values()
                          if t.folder == folder and t.test and t.kind == "STATIC_LIBRARY"]
        if folder in library:
            owner[h] = stand_in(folder, True) if test_side[h] else library[folder]
        elif len(test_libraries) == 1:
            owner[h] = test_libraries[0]
        else:
            owner[h] = stand_in(folder, test_side[h])

    # A folder that no target of this build lies in (bench/ when the
    # benchmarks are not built) is not checked.
    loose = [h for h in loose if target_folder(os.path.dirname(h))]
    for h in loose:
        place(h)
    # A header that nothing includes (yet) is test code when it includes test code.
    changed = True
    while changed:
        changed = False
        for h in loose:
            if test_side[h] or includers[h]:
                continue
            if any(g in owner and owner[g].test for _, g in includes[h]):
                test_side[h] = changed = True
                place(h)

    def allowed_names(o):
        return set(o.links) | {o.name} if o.kind == "FOLDER" else allowed(o)

    # The includes.
    for f in files:
        if f not in owner:
            continue
        o = owner[f]
        ok = allowed_names(o)
        for line, g in includes[f]:
            p = owner.get(g)
            if p is None or p is o:
                continue
            gdir = os.path.dirname(g)
            if gdir != p.folder and target_folder(gdir) == p.folder and gdir not in folders_with_targets:
                problems.append(f"{f}:{line}: includes {g}, which lies inside {p.folder}: only {p.name} includes it")
                continue
            if p.kind == "FOLDER":
                lib = library.get(p.folder)
                if o.folder == p.folder or (lib and lib.name in ok):
                    continue
                problems.append(f"{f}:{line}: includes {g} of {p.name}, whose library {o.name} does not link")
                missing.setdefault(o.name, set()).add(lib.name if lib else p.folder)
                continue
            if p.name in ok:
                continue
            problems.append(f"{f}:{line}: includes {g} of {p.name}, which {o.name} does not link")
            missing.setdefault(o.name, set()).add(p.name)

    # What each target's files reach: what they include, and through the
    # headers of a folder without a library (the tests' headers, a shared
    # header of bench/) what those include. A target must link what it
    # reaches that way, and use what it links.
    def reached(t):
        """{target name: (file, line, included file, through header or None)}"""
        out = {}
        todo = [(f, None) for f in files if owner.get(f) is t]
        seen = {f for f, _ in todo}
        while todo:
            f, through = todo.pop()
            for line, g in includes[f]:
                p = owner.get(g)
                if p is None or p is t:
                    continue
                out.setdefault(p.name, (f, line, g, through))
                if p.kind == "FOLDER":
                    lib = library.get(p.folder)
                    if lib and lib is not t:
                        out.setdefault(lib.name, (f, line, g, through))
                    if g not in seen:
                        seen.add(g)
                        todo.append((g, through or g))
        return out

    for t in sorted(targets.values(), key=lambda t: t.name):
        reach = reached(t)
        ok = allowed(t)
        for name, (f, line, g, through) in sorted(reach.items()):
            if through and name in targets and name not in ok:
                problems.append(f"{through}: included by {t.name}, includes {g} of {name}, which {t.name} does not link")
                missing.setdefault(t.name, set()).add(name)
        lib = library.get(t.folder) if t.test and t.kind == "EXECUTABLE" else None
        for d in t.links:
            if lib and d == lib.name:
                continue
            if lib and d in lib.links:
                problems.append(f"{t.name} links {d}, which {lib.name} links already")
            elif d not in reach:
                hint = " (a dependency of its tests only belongs in TEST_DEPS)" if not t.test else ""
                problems.append(f"{t.name} links {d}, which none of its files includes{hint}")
        if t.test or t.kind != "STATIC_LIBRARY":
            continue
        for d in t.links:
            dep = targets[d]
            if dep.test:
                problems.append(f"{t.name} links {d}, which is test code")
            elif rank(dep.folder) > rank(t.folder):
                problems.append(f"{t.name} ({t.folder}) links {d} ({dep.folder}), which lies above it")

    # Cycles among the libraries.
    state = {}

    def visit(n, path):
        state[n] = 1
        for d in targets[n].links:
            if targets[d].kind != "STATIC_LIBRARY":
                continue
            if state.get(d) == 1:
                cycle = path[path.index(d):] + [d]
                problems.append("libraries in a cycle: " + " -> ".join(cycle))
            elif d not in state:
                visit(d, path + [d])
        state[n] = 2

    for n in sorted(targets):
        if targets[n].kind == "STATIC_LIBRARY" and n not in state:
            visit(n, [n])
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--targets", required=True, help="targets.txt that CMake writes into the build folder")
    parser.add_argument("--root", required=True, help="the project's folder")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    try:
        targets = read_targets(args.targets, root)
        mark_tests(targets)
        files = project_files(root)
        missing = {}
        problems = check(targets, root, files, includes_of(root, files), missing)
    except Problem as e:
        problems = [str(e)]
    for p in problems:
        print(p)
    for name in sorted(missing):
        print(f"{name} needs to link: {' '.join(sorted(missing[name]))}")
    if problems:
        print(f"{len(problems)} dependency problem(s)", file=sys.stderr)
        return 1
    print(f"{len(files)} files of {len(targets)} targets include only what their targets link")
    return 0


if __name__ == "__main__":
    sys.exit(main())
