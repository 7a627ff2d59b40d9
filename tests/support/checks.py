"""What the Python test programs share: ending the test with a message on the first failed
check. Each program reports FAIL and exits 1, which ctest counts as the test failing.
Importers set sys.dont_write_bytecode first, so that no caches land in the source tree."""
import sys


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def expect(condition, message):
    if not condition:
        fail(message)
