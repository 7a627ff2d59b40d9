#!/usr/bin/env python3
"""Checks the link graph of the program's libraries against the allowed dependencies.

The graph is CMake's own (cmake --graphviz): either a .dot file given with --dot, or one
written by configuring the source tree afresh into --work. The rules are the lines of
VDV_LAYERS in the top-level CMakeLists.txt, "library: what it may link directly"; every
library of ours (a static library node whose name is no imported target) needs a line, and
every link it makes must be on it. --never lines ("library: ...") name what a library may
not reach at all, through any of our libraries.

With --includes SRC, the include lines of every source file under SRC/<module>/ are read
too: a file may include the headers of its own module and of the modules its library
reaches through its links, nothing else (a window file including an engine header, or a
library using one it does not link, is a breach even when the link graph holds). A folder
is the library of its name unless --module-dirs says otherwise ("help=helpviewer"). The
libraries named by --windows are window code: they never name a type of the engine
("jet::", outside comments) nor include its headers, whatever they link. The libraries named
by --wordless report what happened as data and never word a text for the user: no Qt
translation call (tr, translate, their no-op markers) outside comments, so that the
wording stays with the windows, which show it.

With --modal-loops FILE..., the sources under the --includes folder are read for the event
loop turned by hand as well: no file names processEvents, QEventLoop or keepDrawingWhile
(long work runs as a job, and the window thread goes on from its end), and only the FILEs
listed (paths under that folder) run a modal loop, exec() (a modal dialog's, the
application's own).

Prints the libraries with what they link and reach; exits 1 on any breach (with --expect:
unless the breaches are exactly those).
"""
import argparse
import os
import re
import subprocess
import sys

# What every target of ours links: the warning flags (an interface library of options).
EVERYONE = {"vdv_warnings"}


def read_graph(path):
    labels, shapes, edges = {}, {}, {}
    node = re.compile(r'\s*"(node\d+)" \[ label = "([^"]+)", shape = (\w+)')
    edge = re.compile(r'\s*"(node\d+)" -> "(node\d+)"')
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = node.match(line)
            if m:
                labels[m.group(1)] = m.group(2)
                shapes[m.group(2)] = m.group(3)
                continue
            m = edge.match(line)
            if m:
                edges.setdefault(m.group(1), set()).add(m.group(2))
    links = {}
    for source, targets in edges.items():
        links.setdefault(labels[source], set()).update(labels[t] for t in targets)
    return shapes, links


def parse_lines(lines):
    rules = {}
    for line in lines:
        name, _, allowed = line.partition(":")
        rules[name.strip()] = set(allowed.split())
    return rules


def matches(item, target):
    """A rule item names a target, or a system library by its name (chm: /usr/lib/libchm.so)."""
    if item == target:
        return True
    base = os.path.basename(target)
    return "/" in target and re.fullmatch(r"lib" + re.escape(item) + r"\.(so|a)(\.[0-9.]+)?", base)


def ours(name, shapes):
    # Static libraries of the build; imported targets have a "::", system libraries a path.
    return shapes.get(name) == "octagon" and "::" not in name and "/" not in name


def reach(name, links, shapes):
    seen, todo = set(), [name]
    while todo:
        for t in links.get(todo.pop(), ()):
            if t not in seen:
                seen.add(t)
                if ours(t, shapes):
                    todo.append(t)
    return seen


INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"', re.M)
ENGINE_NAME = re.compile(r"\bjet::")
COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRINGS = re.compile(r'"(?:\\.|[^"\\\n])*"')
HAND_TURNED_LOOP = re.compile(r"\b(processEvents|QEventLoop|keepDrawingWhile)\b")
MODAL_LOOP = re.compile(r"(?:\.|->)\s*exec\s*\(")
WORDING = re.compile(r"\b(tr|translate|qsTr|QT_TR_NOOP|QT_TRANSLATE_NOOP)\s*\(")


def source_files(folder):
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(root, name)


def include_breaches(src, dirs_to_lib, links, shapes, windows, wordless=frozenset()):
    """Breaches of the include lines under SRC: (file, what) pairs as text."""
    breaches = []
    for module in sorted(os.listdir(src)):
        folder = os.path.join(src, module)
        if not os.path.isdir(folder):
            continue
        lib = dirs_to_lib.get(module, module)
        if lib not in shapes:
            continue  # a folder that builds no library of ours
        reached = reach(lib, links, shapes)
        for path in source_files(folder):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            rel = os.path.relpath(path, src)
            for included in sorted(set(INCLUDE.findall(text))):
                if included == module or not os.path.isdir(os.path.join(src, included)):
                    continue
                target = dirs_to_lib.get(included, included)
                if lib in windows and target == "jet":
                    breaches.append(f"{rel} (window code) includes the engine's headers")
                elif target not in reached:
                    breaches.append(f"{rel} includes {included}/ but {lib} does not link {target}")
            code = STRINGS.sub('""', COMMENTS.sub("", text))
            if lib in windows and ENGINE_NAME.search(code):
                breaches.append(f"{rel} (window code) names a type of the engine (jet::)")
            if lib in wordless:
                for name in sorted(set(WORDING.findall(code))):
                    breaches.append(f"{rel} (data layer) words a text for the user ({name})")
    return breaches


def event_loop_breaches(src, modal_allowed):
    """Files under SRC that turn the event loop by hand, or run a modal loop unlisted."""
    breaches = []
    for path in source_files(src):
        with open(path, encoding="utf-8", errors="replace") as f:
            code = STRINGS.sub('""', COMMENTS.sub("", f.read()))
        rel = os.path.relpath(path, src)
        for name in sorted(set(HAND_TURNED_LOOP.findall(code))):
            breaches.append(f"{rel} turns the event loop by hand ({name})")
        if MODAL_LOOP.search(code) and rel not in modal_allowed:
            breaches.append(f"{rel} runs a modal loop (exec) but is not listed as one that may")
    return breaches


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dot")
    ap.add_argument("--cmake")
    ap.add_argument("--source")
    ap.add_argument("--work")
    ap.add_argument("--generator", default="")
    ap.add_argument("--rules", nargs="*", default=[])
    ap.add_argument("--never", nargs="*", default=[])
    ap.add_argument("--includes")
    ap.add_argument("--module-dirs", nargs="*", default=[])
    ap.add_argument("--windows", nargs="*", default=[])
    ap.add_argument("--wordless", nargs="*", default=[])
    ap.add_argument("--modal-loops", nargs="*")
    # For the checker's own test: the breaches a fixture graph must give, no more, no fewer.
    ap.add_argument("--expect", nargs="*")
    args = ap.parse_args()

    dot = args.dot
    if dot is None:
        os.makedirs(args.work, exist_ok=True)
        dot = os.path.join(args.work, "libraries.dot")
        cmd = [args.cmake, "-S", args.source, "-B", os.path.join(args.work, "build"),
               "--graphviz=" + dot, "-DVDV_FUZZ=OFF"]
        if args.generator:
            cmd += ["-G", args.generator]
        done = subprocess.run(cmd, capture_output=True, text=True)
        if done.returncode != 0:
            print(done.stdout + done.stderr)
            print("the source tree did not configure")
            return 1

    shapes, links = read_graph(dot)
    rules = parse_lines(args.rules)
    never = parse_lines(args.never)
    breaches = []
    libraries = sorted(n for n in shapes if ours(n, shapes))
    for lib in libraries:
        direct = links.get(lib, set())
        reached = reach(lib, links, shapes)
        print(f"{lib} -> {' '.join(sorted(direct - EVERYONE))}")
        print(f"{' ' * len(lib)}    reaches {' '.join(sorted(r for r in reached if ours(r, shapes)))}")
        if lib not in rules:
            breaches.append(f"{lib} has no line in VDV_LAYERS")
            continue
        for target in sorted(direct - EVERYONE):
            # Object libraries (generated resources) are parts of the library that links them.
            if shapes.get(target) == "hexagon":
                continue
            if not any(matches(item, target) for item in rules[lib]):
                breaches.append(f"{lib} may not link {target}")
        for target in sorted(never.get(lib, ())):
            if any(matches(target, r) for r in reached):
                breaches.append(f"{lib} may not reach {target}")
    if args.includes:
        dirs_to_lib = dict(item.split("=", 1) for item in args.module_dirs)
        breaches += include_breaches(args.includes, dirs_to_lib, links, shapes, set(args.windows),
                                     set(args.wordless))
        if args.modal_loops is not None:
            breaches += event_loop_breaches(args.includes, set(args.modal_loops))
    for b in breaches:
        print("BREACH: " + b)
    if args.expect is not None:
        if sorted(breaches) != sorted(args.expect):
            print("expected exactly: " + "; ".join(args.expect))
            return 1
        return 0
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
