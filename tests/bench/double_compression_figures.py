"""The figures of retuscan-scan --content: for each first and second IJG quality, the share of
twice-compressed pictures found, and the share of single-compressed ones (and of the real pictures'
JPEGs) wrongly found, as the double-compression papers tabulate them.

The photographs of tests/scanner/wallpaper_photos.tsv are split by their place in the list: the even
ones train (the threshold is chosen on them: the lowest that no single compression among them
passes), the odd ones are held out, and the figures are given for each half. Each photograph is
shrunk by 3, 4 and 5, each a picture of its own.

The camera originals (tests/scanner/camera_originals.tsv: whole pictures as cameras and phones saved
them, from the test data of Debian's source packages) give the false alarms on a device's own single
save, each original's verdict listed.

Usage: double_compression_figures.py SCANNER REPO [REAL_PICTURES [CAMERA_ORIGINALS]]"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scanner"))
import compression_chains as chains  # noqa: E402

FACTORS = (3, 4, 5)
SINGLE = [(q,) for q in range(50, 101, 5)]
FIRSTS, SECONDS = (50, 60, 70, 80, 90, 95), (80, 90, 95)
DOUBLE = [(q1, q2) for q2 in SECONDS for q1 in FIRSTS if q1 != q2]


def ratio(piece):
    found = re.search(r"log-likelihood ratio (-?[0-9.]+)", piece["detail"])
    return float(found.group(1)) if found else None


def share(hits, total):
    return "%5.1f%%" % (100.0 * hits / total) if total else "   - "


def camera_originals(scanner, repo, folder, threshold):
    """The false alarms on the camera originals, at the training threshold and at the program's: none of
    them was saved twice."""
    names = chains.photo_names(os.path.join(repo, "tests", "scanner", "camera_originals.tsv"))
    paths = [os.path.join(folder, name) for name in names]
    pieces = chains.content_pieces(scanner, paths)
    verdicts = {path: chains.verdict(pieces[path]) for path in paths}
    ratios = [ratio(pieces[path]) for path, said in verdicts.items() if said != "undetermined"]
    print("camera originals (%s): %d read, %d undetermined; the largest ratio %s a block"
          % (folder, len(ratios), len(paths) - len(ratios), "%.3f" % max(ratios) if ratios else "-"))
    for cut, label in ((threshold, "the training threshold %.3f" % threshold), (0.2, "the program's threshold 0.2")):
        alarms = sum(1 for r in ratios if r > cut)
        print("  false alarms at %s: %d of %d (%s)" % (label, alarms, len(ratios), share(alarms, len(ratios)).strip()))
    for path in paths:
        print("  %-28s %-12s %s" % (os.path.basename(path), verdicts[path], pieces[path]["detail"]))


def main(scanner, repo, real_pictures=None, originals=None):
    names = chains.photo_names(os.path.join(repo, "tests", "scanner", "wallpaper_photos.tsv"))
    halves = {"training": names[0::2], "held-out": names[1::2]}
    with tempfile.TemporaryDirectory() as work:
        made = chains.make_set(os.path.join(repo, "build", "wallpaper-photos"), names, FACTORS, SINGLE + DOUBLE, work)
        pieces = chains.content_pieces(scanner, sorted(made.values()))
        ratios = {key: ratio(pieces[path]) for key, path in made.items()}
        undetermined = sum(1 for r in ratios.values() if r is None)
    training_singles = [r for (name, _, chain), r in ratios.items()
                        if len(chain) == 1 and name in halves["training"] and r is not None]
    threshold = max(training_singles)
    held_out_singles = [r for (name, _, chain), r in ratios.items()
                        if len(chain) == 1 and name in halves["held-out"] and r is not None]
    print("%d photographs (%d training, %d held out) x %d scales; %d pictures, %d undetermined"
          % (len(names), len(halves["training"]), len(halves["held-out"]), len(FACTORS), len(made), undetermined))
    print("threshold chosen on the training half: ratio above %.3f a block (the program uses 0.2); the largest"
          " single compression's ratio held out: %.3f\n" % (threshold, max(held_out_singles)))
    for cut, label in ((threshold, "the training threshold"), (0.2, "the program's threshold 0.2")):
        print("== at %s" % label)
        for half, members in halves.items():
            def found(chain):
                rs = [r for (name, _, c), r in ratios.items() if c == chain and name in members]
                return sum(1 for r in rs if r is not None and r > cut), len(rs)
            print("%s: detected (first quality down, second across)" % half)
            print("  Q1\\Q2 " + "".join("%8d" % q2 for q2 in SECONDS))
            for q1 in FIRSTS:
                print("  %5d " % q1 + "".join("%8s" % (share(*found((q1, q2))) if q1 != q2 else "-") for q2 in SECONDS))
            alarms = [found(chain) for chain in SINGLE]
            print("  false alarms, single at 50..100 step 5: " + " ".join(share(*a).strip() for a in alarms)
                  + "; all " + share(sum(a[0] for a in alarms), sum(a[1] for a in alarms)).strip())
        print()
    if real_pictures:
        jpegs = sorted(os.path.join(real_pictures, n) for n in os.listdir(real_pictures) if n.endswith(".jpg"))
        real = chains.content_pieces(scanner, jpegs)
        print("real pictures' JPEGs (%s):" % real_pictures)
        for path in jpegs:
            print("  %-28s %s" % (os.path.basename(path), real[path]["detail"]))
    if originals:
        print()
        camera_originals(scanner, repo, originals, threshold)


if __name__ == "__main__":
    main(*sys.argv[1:])
