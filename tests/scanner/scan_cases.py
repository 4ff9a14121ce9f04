"""Files whose verdicts the scanner's tests check, natively and under Wine, the reading of the
scanner's escaped form and of its table's columns, a wait for a run to be held up inside a row, and
a run whose reader goes away."""
import fcntl
import os
import pty
import select
import struct
import subprocess
import termios
import time
import unicodedata


def unescape(text):
    """The bytes that the scanner's escaped form stands for."""
    out, place = bytearray(), 0
    while place < len(text):
        if text[place] == "\\":
            kind = text[place + 1]
            if kind == "x":
                out.append(int(text[place + 2:place + 4], 16))
                place += 4
                continue
            out += {"\\": b"\\", "t": b"\t", "n": b"\n", "r": b"\r"}[kind]
            place += 2
        else:
            out += text[place].encode("utf-8")
            place += 1
    return bytes(out)


def display_width(text):
    """The columns of a terminal that the text takes: two for East Asian wide characters."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def columns(line, start, end):
    """The characters of `line` between two display columns (to its end for None)."""
    out, column = "", 0
    for c in line:
        if column >= start and (end is None or column < end):
            out += c
        column += display_width(c)
    return out


def in_column(text, width):
    """The text as a table column `width` wide shows it: whole where it fits, else its longest
    start that leaves one column for the ellipsis, and the ellipsis."""
    if display_width(text) <= width:
        return text
    shown = ""
    for c in text:
        if display_width(shown + c) > width - 1:
            break
        shown += c
    return shown + "…"


def wait_until_pipe_full(scan, seconds=60):
    """Until the output of `scan` (a Popen whose stdout is a pipe that nobody reads) fills the pipe:
    the program is then blocked in a write, most likely inside a row."""
    pipe = scan.stdout.fileno()
    capacity = fcntl.fcntl(pipe, 1032)  # F_GETPIPE_SZ
    deadline = time.monotonic() + seconds
    while struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0] < capacity:
        if time.monotonic() > deadline or scan.poll() is not None:
            raise AssertionError("the output never filled the pipe")
        time.sleep(0.01)


def run_until_its_reader_goes(command, listed):
    """`command` with the lines `listed` on its standard input, which stays open, so that a run that
    goes on after it could write no more waits there for a line that never comes. Once its rows fill
    the pipe, the reading end is closed. Its status, the bytes read before, and its standard error."""
    scan = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        scan.stdin.write(listed)
        scan.stdin.flush()
        wait_until_pipe_full(scan)
        got = os.read(scan.stdout.fileno(), 4096)
        scan.stdout.close()
        try:
            scan.wait(timeout=60)
        except subprocess.TimeoutExpired:
            return None, got, b"still running a minute after its reader went"
        return scan.returncode, got, read_to_end(scan.stderr, 10)
    finally:
        scan.kill()
        scan.wait()
        scan.stdin.close()
        scan.stderr.close()


def read_to_end(stream, seconds):
    """What is left in a pipe, until every writer has closed it or `seconds` have passed."""
    out, deadline = b"", time.monotonic() + seconds
    while time.monotonic() < deadline:
        if select.select([stream], [], [], max(0, deadline - time.monotonic()))[0]:
            part = os.read(stream.fileno(), 65536)
            if not part:
                return out
            out += part
    return out + b"(the pipe stayed open)"


def time_ending_at(gap):
    return b'<x stEvt:softwareAgent="T"' + b" " * gap + b'when="X"/>'


EDITED_HISTORY = (
    b"\xFF\xD8\xFF\xE1\x10\x00Exif\0\0"
    b'<rdf:Seq><rdf:li stEvt:action="created" stEvt:instanceID="xmp.iid:0f3c" '
    b'stEvt:when="2018-09-10T12:19:48+08:00" stEvt:softwareAgent="Adobe Photoshop CC (Windows)"/>'
    b'<rdf:li stEvt:action="saved" stEvt:instanceID="xmp.iid:7a21" stEvt:when="2018-09-10T12:20:35+08:00" '
    b'stEvt:softwareAgent="Adobe Photoshop CC (Windows)" stEvt:changed="/"/></rdf:Seq>'
    b"\xFF\xD9")

# The identification's cases (tests/unit/identify_test.cpp): bytes, then the labels' GBK bytes, or
# None where the window shows the notice.
IDENTIFY_CASES = [
    ("editing history", EDITED_HISTORY, (b"Adobe Photoshop CC (Windows)", b"2018-09-10T12:20:35+08:00")),
    ("no marker", b"\xFF\xD8\xFF\xE0\0\x10JFIF\0 softwareAgent \xFF\xD9", None),
    ("element form", b"<stEvt:softwareAgent>Adobe Photoshop</stEvt:softwareAgent>", None),
    ("other letter case", b'stEvt:SoftwareAgent="Adobe" stEvt:when="T"', None),
    ("only the marker", b"softwareAgent=", (b"", b"")),
    ("first marker wins", b'softwareAgent="First" when="1" softwareAgent="Second"', (b"First", b"1")),
    ("single-quoted agent then a double-quoted one", b"softwareAgent='A' when='1' stEvt:softwareAgent=\"B\"",
     (b"B", b"")),
    ("time only before the marker", b'when="T" softwareAgent="Tool"', (b"Tool", b"")),
    ("time cut off by the end of the file", b'softwareAgent="Tool" when="2018-09', (b"Tool", b"")),
    ("tool cut off by the end of the file", b'x softwareAgent="Adobe Photo', (b"", b"")),
    ("zero byte before the time", b'softwareAgent="Tool" \0 when="T"', (b"Tool", b"")),
    ("zero byte inside the tool", b'softwareAgent="To\0ol" when="T"', (b"", b"")),
    ("time ending at the last scanned byte", time_ending_at(275), (b"T", b"X")),
    ("time ending one byte beyond", time_ending_at(276), (b"T", b"")),
    ("GBK tool", b'softwareAgent="\xC3\xC0\xCD\xBC\xD0\xE3\xD0\xE3" when="T"',
     (b"\xC3\xC0\xCD\xBC\xD0\xE3\xD0\xE3", b"T")),
    ("UTF-8 tool of odd length runs on", b'softwareAgent="\xE7\x94\xBB" when="T"', (b'\xE7\x94\xBB" when=', b"T")),
    ("UTF-8 tool of odd length with no quote after", b'softwareAgent="\xE7\x94\xBB"', (b"", b"")),
    # Beyond the identification's own cases: what the label's reading makes of odd bytes.
    ("euro, U+F8F5, a private-use code and a bad pair", b'softwareAgent="\x80\xFF\xAA\xA1\x81\x7F" when="\x81"',
     (b"\x80\xFF\xAA\xA1\x81\x7F", b"")),
    ("a tab in the tool", b'softwareAgent="A\tB" when="T"', (b"A\tB", b"T")),
]


def on_terminal_of(width, command, cwd, env):
    """What `command` writes to a pseudo-terminal `width` columns wide, as lines."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 40, width, 0, 0))
    process = subprocess.Popen(command, stdout=follower, stderr=subprocess.DEVNULL, cwd=cwd, env=env)
    os.close(follower)
    out, deadline = b"", time.monotonic() + 120
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([leader], [], [], deadline - time.monotonic())
            if not ready:
                break
            try:
                piece = os.read(leader, 65536)
            except OSError:  # the last writer has closed its end
                break
            if not piece:
                break
            out += piece
    finally:
        os.close(leader)
        process.kill() if process.poll() is None else None
        process.wait(timeout=60)
    # The terminal's line discipline writes each line feed as CR LF.
    return out.decode("utf-8").replace("\r\n", "\n").split("\n")[:-1]
