#!/usr/bin/env python3
"""The Debian package, built and started as a user would have it.

Makes the package with scripts/package from the build the other tests ran (so that it
holds the binaries they tested and needs no release build of its own), checks it with
lintian, its desktop entry with desktop-file-validate and its AppStream metadata with
appstreamcli, unpacks it into a scratch root and starts the unpacked program the way the
file manager would (the desktop entry's Exec line with a trace database for %F) on a copy
of a test database, as a user who cannot write the program's folder. The program must load the rows, keep its log in the
user's state folder, and end with status 0 after File > Exit.

Why unpacking and not dpkg --install: unpacking leaves this machine's package database
alone and works without root. What installing would add is the check of the declared
dependencies, done here directly: every library the unpacked binaries load must resolve,
and must come from a package named in Depends at a version that satisfies it.

    package_test.py --source DIR (--from-build BUILD | --build-dir DIR) --fixtures DIR
      --from-build   package what the configured build BUILD holds
      --build-dir    make a release build of the package's contents in DIR first
"""
import argparse
import json
import os
import pwd
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no caches in the source tree
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TESTS, "support"))
from checks import expect, fail  # noqa: E402

PACKAGE = "vantor-diagnostic-viewer"
PRIVATE_DIR = "usr/lib/" + PACKAGE
FIXTURE = "older-format-port-callid.mdb"
FIXTURE_ROWS = 300
TITLE = "Vantor Diagnostic Viewer"
METAINFO = "usr/share/metainfo/invalid.vantor_viewer.DiagnosticViewer.metainfo.xml"
BINARIES = [PRIVATE_DIR + "/VantorDiagnosticViewer", "usr/bin/jetdump", "usr/bin/jetsql"]


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, **kwargs)


def need(tool, package):
    expect(shutil.which(tool) is not None, tool + " is missing (Debian package " + package + ")")


def build_package(source, build_dir, from_build):
    env = dict(os.environ)
    if from_build:
        env["PACKAGE_FROM_BUILD"] = from_build
    else:
        env["PACKAGE_BUILD_DIR"] = build_dir
    result = run("bash", os.path.join(source, "scripts", "package"), env=env)
    if result.returncode != 0:
        fail("scripts/package failed:\n" + result.stdout[-4000:] + result.stderr[-4000:])
    deb = result.stdout.strip().splitlines()[-1]
    expect(deb.endswith(".deb") and os.path.isfile(deb), "scripts/package printed " + deb)
    return deb


def check_lintian(deb):
    result = run("lintian", "--fail-on", "error", deb)
    tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
    for line in tags:
        print("lintian: " + line)
    errors = [line for line in tags if line.startswith("E: ")]
    expect(result.returncode == 0 and not errors,
           "lintian reports errors:\n" + "\n".join(errors) + result.stderr[-2000:])


def installed_version(package):
    result = run("dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}", package)
    if result.returncode != 0:
        return None
    status, _, version = result.stdout.partition(" ")
    return version if status == "installed" else None


def satisfied(relation):
    """One alternative of Depends, e.g. 'libc6 (>= 2.34)': installed here at such a version."""
    m = re.fullmatch(r"([^\s(]+)(?::\S+)?\s*(?:\((<<|<=|=|>=|>>)\s*([^)\s]+)\))?", relation.strip())
    expect(m is not None, "unreadable dependency " + relation)
    name, op, wanted = m.groups()
    have = installed_version(name)
    if have is None:
        return False
    if op is None:
        return True
    ops = {"<<": "lt", "<=": "le", "=": "eq", ">=": "ge", ">>": "gt"}
    return run("dpkg", "--compare-versions", have, ops[op], wanted).returncode == 0


def check_dependencies(deb, root):
    depends = run("dpkg-deb", "-f", deb, "Depends").stdout.strip()
    expect(depends, "the package declares no dependencies")
    named = set()
    for group in depends.split(","):
        alternatives = [a for a in group.split("|") if a.strip()]
        named.update(re.split(r"[\s(:]", a.strip())[0] for a in alternatives)
        expect(any(satisfied(a) for a in alternatives), "not installed here: " + group.strip())
    # Each library the binaries name for themselves (NEEDED) comes from a declared
    # package; what those libraries load in turn is their packages' own business.
    for binary in BINARIES:
        path = os.path.join(root, binary)
        ldd = run("ldd", path).stdout
        expect("not found" not in ldd, binary + " has unresolved libraries:\n" + ldd)
        where = dict(re.findall(r"^\s*(\S+) => (/\S+)", ldd, re.M))
        needed = re.findall(r"^\s*NEEDED\s+(\S+)", run("objdump", "-p", path).stdout, re.M)
        expect(needed, "objdump finds no libraries in " + binary)
        for soname in needed:
            expect(soname in where, soname + " (needed by " + binary + ") is not loaded")
            packages = owners(where[soname])
            expect(packages & named, soname + " (needed by " + binary + ") comes from " +
                   ", ".join(sorted(packages)) + ", not named in Depends: " + depends)


def owners(library):
    """The packages that hold a library file; with merged /usr a file has two names."""
    real = os.path.realpath(library)
    for candidate in [library, real] + [p[4:] if p.startswith("/usr/") else "/usr" + p
                                        for p in (library, real)]:
        result = run("dpkg", "-S", candidate)
        if result.returncode == 0:
            return {p.strip().split(":")[0] for line in result.stdout.splitlines()
                    for p in line.rpartition(": ")[0].split(",")}
    fail(library + " belongs to no package")


# The languages shipped: a module and the translation table of the windows' other texts.
LANGUAGES = ("DEU", "FRA", "ESN", "JPN")


def check_layout(root):
    modules = ["JOLbrandingres_%s.dll" % code for code in LANGUAGES]
    tables = ["VantorDiagnosticViewer_%s.qm" % code for code in LANGUAGES]
    for path in BINARIES + ["usr/bin/" + PACKAGE] + \
            [PRIVATE_DIR + "/" + name for name in modules + tables] + [
                            PRIVATE_DIR + "/VantorDiagnosticViewer_ENU.chm",
                            PRIVATE_DIR + "/sample.mdb",
                            "usr/share/applications/" + PACKAGE + ".desktop",
                            METAINFO,
                            "usr/share/icons/hicolor/scalable/apps/" + PACKAGE + ".svg",
                            "usr/share/man/man1/" + PACKAGE + ".1.gz",
                            "usr/share/doc/" + PACKAGE + "/copyright"]:
        expect(os.path.isfile(os.path.join(root, path)), "the package lacks /" + path)
    for size in (16, 22, 24, 32, 48, 64, 128, 256):
        png = os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, PACKAGE))
        with open(png, "rb") as f:
            head = f.read(24)
        # The IHDR chunk's width and height, so a wrongly sized icon is caught.
        expect(head[:8] == b"\x89PNG\r\n\x1a\n" and
               int.from_bytes(head[16:20], "big") == size and
               int.from_bytes(head[20:24], "big") == size, png + " is not a %d px PNG" % size)
    # The manual page formats without complaint from groff.
    page = os.path.join(root, "usr/share/man/man1/" + PACKAGE + ".1.gz")
    result = run("man", "--warnings", "-l", "-Tutf8", page, env=dict(os.environ, MANWIDTH="80"))
    expect(result.returncode == 0 and not result.stderr.strip(), "man page: " + result.stderr)
    expect("-db" in result.stdout, "the manual page does not describe -db")
    # The installed command answers -h without a display, naming itself.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run([os.path.join(root, "usr/bin", PACKAGE), "-h"], capture_output=True,
                            text=True, env=env, timeout=60)
    expect(result.returncode == 0 and result.stdout.startswith("Usage: %s [-db FILE]" % PACKAGE),
           "-h: status %d, %r %r" % (result.returncode, result.stdout[:200], result.stderr[-400:]))


def check_metainfo(root):
    """The AppStream description passes appstreamcli's validation (no network: its URLs
    are not fetched) and launches the package's desktop entry."""
    path = os.path.join(root, METAINFO)
    result = run("appstreamcli", "validate", "--no-net", path)
    expect(result.returncode == 0, "appstreamcli validate:\n" + result.stdout + result.stderr)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    expect('<launchable type="desktop-id">%s.desktop</launchable>' % PACKAGE in text,
           "the metainfo does not launch the desktop entry")


def desktop_command(root, database):
    """The command a file manager runs for the entry with database as %F."""
    entry = os.path.join(root, "usr/share/applications", PACKAGE + ".desktop")
    result = run("desktop-file-validate", entry)
    expect(result.returncode == 0, "desktop-file-validate:\n" + result.stdout + result.stderr)
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    for line in ("StartupNotify=true", "Categories=Qt;System;Monitor;"):
        expect(re.search("^" + re.escape(line) + "$", text, re.M) is not None,
               "the entry lacks " + line)
    expect(re.search(r"^MimeType=.*application/vnd\.ms-access;", text, re.M) is not None,
           "the entry does not open Access databases")
    exec_line = re.search(r"^Exec=(.*)$", text, re.M).group(1)
    argv = [database if a == "%F" else a for a in shlex.split(exec_line)]
    expect(argv[1:] == ["--files", database], "Exec maps %F to " + repr(argv))
    expect(os.path.isfile(os.path.join(root, "usr/bin", argv[0])), argv[0] + " is not in /usr/bin")
    return argv


class Display:
    """A virtual X display any local user may draw on (the program runs as another user)."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-ac", "-nolisten", "tcp", "-noreset",
             "-screen", "0", "1280x1024x24"], pass_fds=(write_end,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        expect(number.isdigit(), "Xvfb gave no display")
        self.name = ":" + number

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)


def xdotool(display, *args):
    return run("xdotool", *map(str, args), env=dict(os.environ, DISPLAY=display))


def start_viewer(argv, root, user_dir, display, run_as):
    env = {
        "PATH": os.path.join(root, "usr/bin") + ":/usr/bin:/bin",
        "HOME": user_dir,
        "XDG_STATE_HOME": os.path.join(user_dir, "state"),
        "XDG_RUNTIME_DIR": os.path.join(user_dir, "runtime"),
        "DISPLAY": display.name,
        "QT_QPA_PLATFORM": "xcb",
        "VDV_STATE_FILE": os.path.join(user_dir, "state.json"),
        "LANG": "C.UTF-8",
    }
    command = argv
    if run_as is not None:
        runuser = shutil.which("runuser") or "/usr/sbin/runuser"
        command = [runuser, "-u", run_as, "--", "env"] + ["%s=%s" % kv for kv in env.items()] + argv
    return subprocess.Popen(command, env=env, cwd=user_dir)


def viewer_state(display, state_file):
    """What the window shows, written by the program itself on Ctrl+Shift+F12."""
    if os.path.exists(state_file):
        os.remove(state_file)
    deadline = time.time() + 30  # a loaded CI machine may take its time
    asked = 0
    while time.time() < deadline:
        if time.time() >= asked + 2:
            xdotool(display.name, "key", "--clearmodifiers", "ctrl+shift+F12")
            asked = time.time()
        if os.path.exists(state_file):
            try:
                with open(state_file, encoding="utf-8") as f:
                    return json.load(f)
            except ValueError:
                pass  # still being written
        time.sleep(0.1)
    fail("the program wrote no state")


def run_installed(argv, root, user_dir, run_as):
    display = Display()
    process = start_viewer(argv, root, user_dir, display, run_as)
    try:
        deadline = time.time() + 60
        window = None
        while window is None and time.time() < deadline and process.poll() is None:
            # The title names the open file before the product once a database is shown.
            found = xdotool(display.name, "search", "--name",
                            "(^| - )" + TITLE + "$").stdout.split()
            window = found[0] if found else None
            time.sleep(0.2)
        expect(window is not None, "the main window did not appear (status %s)" % process.poll())
        time.sleep(0.5)
        xdotool(display.name, "windowfocus", "--sync", window)
        state_file = os.path.join(user_dir, "state.json")
        state = {}
        deadline = time.time() + 60
        while time.time() < deadline:
            state = viewer_state(display, state_file)
            if state.get("complete"):
                break
            time.sleep(0.3)
        expect(state.get("complete") and state.get("rows") == FIXTURE_ROWS,
               "the load did not complete with %d rows: %s" % (FIXTURE_ROWS, json.dumps(state)[:1000]))
        # File > Exit, as the user ends it; on a loaded machine the menu may not have
        # opened yet when the X arrives, so the keys are sent again until it ends.
        for _ in range(5):
            xdotool(display.name, "key", "--clearmodifiers", "alt+f")
            time.sleep(0.5)
            xdotool(display.name, "key", "--clearmodifiers", "x")
            try:
                process.wait(timeout=8)
                break
            except subprocess.TimeoutExpired:
                xdotool(display.name, "key", "--clearmodifiers", "Escape")
        else:
            fail("File > Exit did not end the program")
        expect(process.returncode == 0, "exit status %d" % process.returncode)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        display.close()


def check_log(root, user_dir):
    expect(not os.path.exists(os.path.join(root, PRIVATE_DIR, "LOGS")),
           "the program wrote into its own folder")
    logs = os.path.join(user_dir, "state", "VantorDiagnosticViewer", "LOGS")
    expect(os.path.isdir(logs), "no log folder " + logs)
    files = sorted(os.listdir(logs))
    expect(len(files) == 1 and re.fullmatch(r"VantorDiagnosticViewer_\d{8}_\d{6}\.LOG", files[0]),
           "log files " + repr(files))
    with open(os.path.join(logs, files[0]), encoding="latin-1") as f:
        log = f.read()
    for text in ["VantorDiagnosticViewer Version: ", "Entering [modMain]Main_0",
                 "Exiting [modMain]Main_0", "Number of Unique Traces Found: ",
                 "Using older database format"]:
        expect(text in log, "the log lacks " + repr(text))
    for line in log.splitlines():
        # The test database holds macro-trace rows that are not XML, on purpose.
        if "ERROR:(" in line:
            expect("[mdlTraces]initMacroTraces" in line, "unexpected failure: " + line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--build-dir")
    where.add_argument("--from-build")
    parser.add_argument("--fixtures", required=True)
    args = parser.parse_args()
    for tool, package in [("dpkg-shlibdeps", "dpkg-dev"), ("lintian", "lintian"),
                          ("desktop-file-validate", "desktop-file-utils"),
                          ("appstreamcli", "appstream"),
                          ("Xvfb", "xvfb"), ("xdotool", "xdotool")]:
        need(tool, package)

    deb = build_package(args.source, args.build_dir, args.from_build)
    check_lintian(deb)

    scratch = tempfile.mkdtemp(prefix="vdv-package-")
    try:
        root = os.path.join(scratch, "root")
        result = run("dpkg-deb", "-x", deb, root)
        expect(result.returncode == 0, "dpkg-deb -x: " + result.stderr)
        check_layout(root)
        check_metainfo(root)
        check_dependencies(deb, root)

        # The user's own folder, with a copy of the database (an older file is upgraded
        # in place, so the fixture itself is never opened).
        user_dir = os.path.join(scratch, "user")
        os.makedirs(os.path.join(user_dir, "runtime"))
        os.chmod(os.path.join(user_dir, "runtime"), 0o700)  # as the session's own would be
        database = os.path.join(user_dir, FIXTURE)
        shutil.copy(os.path.join(args.fixtures, "traces", FIXTURE), database)
        os.chmod(database, 0o600)
        argv = desktop_command(root, database)

        run_as = None
        if os.geteuid() == 0:
            # root may write anywhere: run as an ordinary user, who cannot write the
            # root-owned program folder.
            run_as = "nobody"
            entry = pwd.getpwnam(run_as)
            os.chmod(scratch, 0o755)
            for folder, _, names in os.walk(user_dir):
                os.chown(folder, entry.pw_uid, entry.pw_gid)
                for name in names:
                    os.chown(os.path.join(folder, name), entry.pw_uid, entry.pw_gid)
        else:
            os.chmod(os.path.join(root, PRIVATE_DIR), 0o555)
        try:
            run_installed(argv, root, user_dir, run_as)
        finally:
            os.chmod(os.path.join(root, PRIVATE_DIR), 0o755)
        check_log(root, user_dir)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("package: all checks passed (" + deb + ")")


if __name__ == "__main__":
    main()
