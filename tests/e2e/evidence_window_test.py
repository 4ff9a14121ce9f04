"""The evidence window under Wine, driven as a user would: folders of pictures made at test time, and the
real pictures, dropped on its list from the X side by the XDND drag source; the list waited for on its
count and read row by row through list-view messages, and compared with the console scanner's JSONL of
the same files under Wine; a row clicked and its details and picture read; the exports saved through the
save dialog and compared with the console's output; a large folder that is read while the window answers,
and stopped.

Run by ctest under run_windows_tests (scripts/wine-env.sh), which provides the prefix and display."""
import argparse
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scanner"))
from reader_traps import deep_crw, png_chunk, stalling_jpeg  # noqa: E402
from desktop import Screenshot, convert, driver, run_tests, wait_until, xdotool  # noqa: E402

ARGS = None
# The window's words for the scanner's `edited`, in the texts of a Chinese interface (the prefix's).
ANSWERS = {"yes": "是", "re-saved": "重新保存过", "no sign": "没有发现迹象"}
# And of any other interface language, which Wine takes from the locale.
ENGLISH_ANSWERS = {"yes": "yes", "re-saved": "re-saved", "no sign": "no sign"}
DONE = "完成：{} 个文件"
SCANNING = "已读 {} / {}"
STOPPED_PREFIX = "已停止："
CSV_HEADER = ["文件", "是否编辑", "保存者", "理由"]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def evidence_driver(*commands):
    return driver(*commands, program=ARGS.evidence_driver)


def console_rows(*paths, history=False):
    """The console scanner's JSONL of the paths under Wine, as its bytes."""
    words = ["wine", ARGS.scanner, "--evidence", "--format", "jsonl"] + (["--history"] if history else [])
    done = subprocess.run(words + ["--", *map(windows_path, paths)], capture_output=True, timeout=300)
    if done.returncode not in (0, 1):
        raise AssertionError(f"retuscan-scan failed ({done.returncode}): {done.stderr!r}")
    return done.stdout


def expected_cells(row, answers=ANSWERS, separator="；"):
    """The four cells that the window's list gives a console row."""
    if row["status"] in ("read", "empty"):
        answer = separator.join([answers[row["edited"]]] + [e["detail"] for e in row["evidence"]
                                                           if e["program"] is None and " not read whole: " in e["detail"]])
    else:
        answer = row["status"] + (": " + row["reason"] if row["reason"] else "")
    return [row["path"], answer, row["saved_by"] or "", row["why"] or ""]


def png_with_xmp(path, xmp):
    """A small red PNG with an iTXt XMP packet, as an editor that keeps its history writes it."""
    convert("-size", "40x30", "xc:#c03030", path)
    data = open(path, "rb").read()
    itxt = png_chunk(b"iTXt", b"XML:com.adobe.xmp\0\0\0\0\0" + xmp.encode("utf-8"))
    at = data.index(b"IDAT") - 4
    open(path, "wb").write(data[:at] + itxt + data[at:])


# The history in ExifTool's element form, which the first window's one rule does not read.
ELEMENT_HISTORY = (
    '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    '<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"'
    ' xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#">'
    '<xmp:CreatorTool>Adobe Photoshop CC 2019 (Windows)</xmp:CreatorTool><xmpMM:History><rdf:Seq>'
    '<rdf:li rdf:parseType="Resource"><stEvt:action>created</stEvt:action>'
    '<stEvt:when>2019-03-01T10:00:00+08:00</stEvt:when>'
    '<stEvt:softwareAgent>Adobe Photoshop CC 2019 (Windows)</stEvt:softwareAgent></rdf:li>'
    '<rdf:li rdf:parseType="Resource"><stEvt:action>saved</stEvt:action>'
    '<stEvt:when>2019-03-01T10:05:00+08:00</stEvt:when>'
    '<stEvt:softwareAgent>Adobe Photoshop CC 2019 (Windows)</stEvt:softwareAgent><stEvt:changed>/</stEvt:changed></rdf:li>'
    '</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF></x:xmpmeta>')


class Window:
    """One run of the evidence window, from its start to its end."""

    def __init__(self, *paths, env=None):
        self.process = subprocess.Popen(["wine", ARGS.program, *map(windows_path, paths)], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.window = evidence_driver("ready=30000")[0]
        except BaseException:
            self.close()
            raise

    def controls(self):
        return evidence_driver("controls")

    def control(self, class_name, control_id=None):
        for c in self.controls():
            if c["class"] == class_name and (control_id is None or c["id"] == str(control_id)):
                return c
        raise AssertionError(f"no {class_name} {control_id} among {self.controls()}")

    def count_text(self):
        return self.control("Static")["text"]

    def rows(self):
        return [[r["c0"], r["c1"], r["c2"], r["c3"]] for r in evidence_driver("rows") if r["kind"] == "row"]

    def click(self, control):
        x, y = int(control["left"]) + int(control["width"]) // 2, int(control["top"]) + int(control["height"]) // 2
        xdotool("mousemove", str(x), str(y), "click", "1")

    def drop(self, *paths):
        """One drag of the paths from the X side onto the middle of the list; the drop must be taken."""
        target = self.control("SysListView32")
        x, y = int(target["left"]) + int(target["width"]) // 2, int(target["top"]) + int(target["height"]) // 2
        done = subprocess.run([ARGS.xdnd_drag, "--at", f"{x},{y}", "--action", "copy", "--file", *paths],
                              capture_output=True, timeout=60)
        report = done.stdout.decode("utf-8", "replace").splitlines()
        if done.returncode != 0 or "status accept=1 action=XdndActionCopy" not in report:
            raise AssertionError(f"the drop was not taken ({done.returncode}): {report} {done.stderr!r}")

    def wait_done(self, files, seconds=120):
        wait_until(lambda: self.count_text() == DONE.format(files), f"the count says {DONE.format(files)}", seconds)
        wait_until(lambda: len(self.rows()) == files, f"the list holds {files} rows", seconds)

    def select(self, index):
        item = evidence_driver(f"item={index}")[0]
        self.click(item)

    def details(self):
        return self.control("Edit")["text"]

    def export(self, button_id, path):
        self.click(self.control("Button", button_id))
        evidence_driver("dialog=20000")
        evidence_driver(f"save-as={windows_path(path)}")
        evidence_driver("no-dialog=20000")
        wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, f"{path} is written")

    def close(self):
        if self.process.poll() is None:
            subprocess.run(["wine", ARGS.evidence_driver, "close"], capture_output=True, timeout=60)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        evidence_driver("gone=20000")

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()


OPEN_FILES_BUTTON, STOP_BUTTON, CSV_BUTTON, JSONL_BUTTON = 105, 107, 108, 109


class EvidenceWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="evidence-window-", dir="/tmp")
        made = cls.made = os.path.join(cls.folder, "图片")
        os.makedirs(os.path.join(made, "inner"))
        convert("-size", "48x32", "gradient:blue-yellow", os.path.join(made, "plain.png"))
        convert("-size", "48x32", "gradient:red-green", "-quality", "90", os.path.join(made, "inner", "im.jpg"))
        png_with_xmp(os.path.join(made, "历史.png"), ELEMENT_HISTORY)
        open(os.path.join(made, "empty.jpg"), "wb").close()
        whole = open(os.path.join(made, "inner", "im.jpg"), "rb").read()
        open(os.path.join(made, "cut.jpg"), "wb").write(whole[:len(whole) // 2])
        open(os.path.join(made, "notes.txt"), "w").write("not a picture\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def check_rows_are_the_consoles(self, window, *paths):
        expected = [expected_cells(json.loads(line)) for line in console_rows(*paths).decode("utf-8").splitlines()]
        window.wait_done(len(expected))
        self.assertEqual(window.rows(), expected)
        return expected

    def test_a_dropped_folder_lists_what_the_console_gives_and_a_row_shows_its_evidence(self):
        real = ARGS.real_pictures
        paths = [self.made] + ([real] if os.path.isdir(real) else [])
        with Window() as window:
            self.assertTrue(window.count_text())  # it says what to do before anything is dropped
            window.drop(*paths)
            rows = self.check_rows_are_the_consoles(window, *paths)
            answers = {os.path.basename(r[0].replace("\\", "/")): r[1] for r in rows}
            self.assertEqual(answers["历史.png"], ANSWERS["yes"])
            self.assertEqual(answers["plain.png"], ANSWERS["no sign"])

            # The row of the element-form history: every piece of its evidence, and its history's events.
            index = next(i for i, r in enumerate(rows) if r[0].endswith("历史.png"))
            window.select(index)
            wait_until(lambda: window.details().startswith("文件：" + rows[index][0]), "the details show the row")
            details = window.details()
            console = json.loads(console_rows(os.path.join(self.made, "历史.png"), history=True))
            self.assertTrue(console["evidence"])
            for piece in console["evidence"]:
                self.assertIn(f"类别 {piece['kind']}", details)
                for key, name in (("program", "程序"), ("detail", "细节"), ("quality", "质量"), ("when", "时间")):
                    if piece.get(key) is not None:
                        self.assertIn(f"{name} {piece[key]}", details)
            self.assertEqual(len(console["history"]), 2)
            for number, event in enumerate(console["history"], 1):
                self.assertIn(f"{number}. {event['action']}; {event['when']}; {event['softwareAgent']}", details)

            # The picture itself: the red of the PNG, drawn inside the picture's view.
            view = window.control("RetuscanEvidencePicture")
            left, top, width, height = (int(view[k]) for k in ("left", "top", "width", "height"))

            def red_shows():
                shot = Screenshot("evidence-selected.png")
                return shot.count(left, top, width, height, lambda p: p[0] > 170 and p[1] < 80 and p[2] < 80) > 100

            wait_until(red_shows, "the picture view shows the selected red picture (evidence-selected.png)")
            shot = Screenshot("evidence-window.png")
            w = window.window
            convert(shot.path, "-crop", f"{w['width']}x{w['height']}+{w['left']}+{w['top']}", "+repage", "-strip",
                    ARGS.out)

    def test_the_exports_are_the_consoles_jsonl_and_the_lists_csv(self):
        with Window(self.made) as window:
            expected = self.check_rows_are_the_consoles(window, self.made)
            out = tempfile.mkdtemp(prefix="export-", dir=self.folder)
            jsonl, table = os.path.join(out, "rows.jsonl"), os.path.join(out, "rows.csv")
            window.export(JSONL_BUTTON, jsonl)
            self.assertEqual(open(jsonl, "rb").read(), console_rows(self.made))
            # The list sorted by a column leaves the export in the walk's order.
            def grouped(rows):
                answers = [r[1] for r in rows]
                return len(set(answers)) == sum(1 for i, a in enumerate(answers) if i == 0 or answers[i - 1] != a)

            self.assertFalse(grouped(expected))
            window.click(evidence_driver("header=1")[0])
            wait_until(lambda: grouped(window.rows()), "the list is sorted by answer")
            ascending = window.rows()
            self.assertEqual(sorted(ascending), sorted(expected))
            # Again, the other way: a click away from the first, which a double click would not be.
            header = evidence_driver("header=1")[0]
            xdotool("mousemove", str(int(header["left"]) + int(header["width"]) * 3 // 4), str(int(header["top"]) + int(header["height"]) // 2),
                    "click", "1")
            wait_until(lambda: [r[1] for r in window.rows()] == [r[1] for r in reversed(ascending)],
                       "the list is sorted by answer the other way")
            window.export(CSV_BUTTON, table)
            data = open(table, "rb").read()
            self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
            self.assertIn(b"\r\n", data)
            cells = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline="")))
            self.assertEqual(cells, [CSV_HEADER] + expected)

    def test_the_texts_are_english_where_the_interface_language_is_not_chinese(self):
        english = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
        with Window(self.made, env=english) as window:
            self.assertEqual(window.window["text"], "Retuscan Evidence — signs of editing, file by file")
            rows = console_rows(self.made).decode("utf-8").splitlines()
            wait_until(lambda: window.count_text() == f"Done: {len(rows)} files", "the count says it is done")
            self.assertEqual(window.rows(), [expected_cells(json.loads(r), ENGLISH_ANSWERS, "; ") for r in rows])
            self.assertEqual([window.control("Button", i)["text"] for i in (OPEN_FILES_BUTTON, STOP_BUTTON)],
                             ["Open files…", "Stop"])

    def test_a_file_chosen_in_the_open_dialog_is_listed(self):
        picture = os.path.join(self.made, "历史.png")
        with Window() as window:
            window.click(window.control("Button", OPEN_FILES_BUTTON))
            evidence_driver("dialog=20000")
            evidence_driver(f"save-as={windows_path(picture)}")  # the name typed into the box, and OK
            evidence_driver("no-dialog=20000")
            self.check_rows_are_the_consoles(window, picture)

    def test_a_file_that_stops_its_reader_costs_its_own_row_only(self):
        traps = os.path.join(self.folder, "traps")
        os.makedirs(traps, exist_ok=True)
        open(os.path.join(traps, "deep.crw"), "wb").write(deep_crw(100000))
        shutil.copy(os.path.join(self.made, "plain.png"), os.path.join(traps, "z-after.png"))
        with Window(traps) as window:
            window.wait_done(2)
            trapped, after = window.rows()
            self.assertIn("；metadata not read whole: the metadata reader stopped: ", trapped[1])
            self.assertEqual(after, expected_cells(json.loads(console_rows(os.path.join(traps, "z-after.png")))))

    def test_rows_that_come_after_a_sort_take_their_places_in_it(self):
        """Files that stall the reader until its time limit stand between two runs of plain ones, so
        that the list is sorted while the second run is still to come."""
        folder = os.path.join(self.folder, "sorted-while-read")
        os.makedirs(folder, exist_ok=True)
        source = os.path.join(self.made, "plain.png")
        for i in range(40):
            os.link(source, os.path.join(folder, f"0-before-{i:02}.png"))
        stalling = stalling_jpeg(250)
        for i in range(4):
            open(os.path.join(folder, f"5-stall-{i}.jpg"), "wb").write(stalling)
        for i in range(40):
            os.link(source, os.path.join(folder, f"9-after-{i:02}.png"))
        with Window() as window:
            window.drop(folder)
            wait_until(lambda: len(window.rows()) >= 40, "the first run's rows are listed", 120)
            self.assertLess(len(window.rows()), 84, "the stalling files were read before the list could be sorted")
            # The file column twice, the second click away from the first, which a double click would
            # not be: from Z to A, which the walk's order is not.
            header = evidence_driver("header=0")[0]
            window.click(header)
            xdotool("mousemove", str(int(header["left"]) + int(header["width"]) * 3 // 4),
                    str(int(header["top"]) + int(header["height"]) // 2), "click", "1")

            def from_z_to_a():
                names = [r[0] for r in window.rows()]
                return len(names) >= 2 and names == sorted(names, reverse=True)

            wait_until(from_z_to_a, "the list is sorted from Z to A")
            window.wait_done(84)
            self.assertTrue(from_z_to_a(), [r[0] for r in window.rows()])

    def test_a_large_folder_is_read_while_the_window_answers_and_can_be_stopped(self):
        """The folder's first files stall the metadata reader until its time limit, so that the reading
        is surely under way when Stop is clicked, whatever the machine's speed."""
        many = os.path.join(self.folder, "many")
        os.makedirs(many, exist_ok=True)
        stalling = stalling_jpeg(250)
        for i in range(32):
            open(os.path.join(many, f"0-stall-{i:02}.jpg"), "wb").write(stalling)
        source = os.path.join(self.made, "plain.png")
        total = 32 + 3000
        for i in range(total - 32):
            os.link(source, os.path.join(many, f"{i:05}.png"))
        with Window() as window:
            window.drop(many)
            reading = SCANNING.format(0, total)
            wait_until(lambda: window.count_text().startswith(SCANNING.split("{")[0]) and
                       window.count_text().endswith(f" {total}"), f"the count says it reads {total} files", 120)
            # While it reads, the window's own thread takes a message at once.
            self.assertEqual(evidence_driver("answers=5000")[0]["answered"], "1", reading)
            stop = window.control("Button", STOP_BUTTON)
            self.assertEqual(stop["enabled"], "1")
            window.click(stop)
            wait_until(lambda: window.count_text().startswith(STOPPED_PREFIX), "the count says it stopped", 60)
            self.assertLess(len(window.rows()), total)
            self.assertEqual(window.control("Button", STOP_BUTTON)["enabled"], "0")
            # A stopped reading leaves the window as it was: the next drop is read whole.
            window.drop(self.made)
            self.check_rows_are_the_consoles(window, self.made)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--scanner", required=True)
    parser.add_argument("--xdnd-drag", required=True)
    parser.add_argument("--real-pictures", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--evidence-driver", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--out", required=True, help="where the window's picture is written")
    ARGS, rest = parser.parse_known_args()
    return run_tests("evidence_window_test", rest, ARGS.driver, ARGS.shots)


if __name__ == "__main__":
    sys.exit(main())
