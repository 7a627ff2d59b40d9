"""A program folder of a test's own, for tests that start the real viewer.

The viewer keeps its language modules, its help file and its LOGS folder beside the
program, so each test gets a folder holding a link to the built program (a copy where the
file system cannot link) and only the files it asks for; its logs are then its own, also
when ctest runs many tests at once. A home and a runtime folder (mode 0700, where the
single-instance channel lives) of the test's own go with it.
"""
import glob
import os
import shutil
import tempfile

PROGRAM = "VantorDiagnosticViewer"


class ProgramDir:
    def __init__(self, program, prefix):
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "runtime")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        self.built = os.path.dirname(os.path.abspath(program))
        self.folders = 0
        self.program = self.add_folder()

    def add_folder(self, *files):
        """A further folder with the program in it and FILES (paths) beside it; its path."""
        self.folders += 1
        folder = os.path.join(self.root, "program%d" % self.folders)
        os.makedirs(folder)
        target = os.path.join(folder, PROGRAM)
        try:
            os.link(os.path.join(self.built, PROGRAM), target)
        except OSError:
            shutil.copy2(os.path.join(self.built, PROGRAM), target)
        for f in files:
            shutil.copy(f, folder)
        return target

    def put(self, *files):
        """Copies FILES beside the first program."""
        for f in files:
            shutil.copy(f, os.path.dirname(self.program))

    def database(self, fixtures, name):
        """A writable copy of the trace fixture NAME."""
        path = os.path.join(self.root, name)
        shutil.copy(os.path.join(fixtures, "traces", name), path)
        os.chmod(path, 0o600)
        return path

    def environment(self, **extra):
        env = dict(os.environ)
        for variable in ("LC_ALL", "LC_MESSAGES", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            env.pop(variable, None)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, LANG="en_US.UTF-8")
        env.update(extra)
        return env

    def log(self, program):
        """The text of the logs written by the program at PROGRAM ("" when none)."""
        text = ""
        for name in sorted(glob.glob(os.path.join(os.path.dirname(program), "LOGS", "*.LOG"))):
            with open(name, encoding="latin-1") as f:
                text += f.read()
        return text

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)
