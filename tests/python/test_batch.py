# linefill.batch on a local Dask cluster of two worker processes: a batch must give the console
# program's files byte for byte, record the pictures that fail while the rest go on, survive a
# worker killed in the middle of a conversion, resume by skipping what is done, give the same bytes
# when the pictures travel to the workers, and end its command with the statuses it promises.
import csv
import inspect
import os
import struct
import subprocess
import sys
from pathlib import Path

import numpy
import pytest

distributed = pytest.importorskip("distributed")

import linefill  # noqa: E402
import linefill.batch  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("LINEFILL_BINARY", ROOT / "build" / "release" / "linefill"))
PICTURE_COUNT = 20


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=":0") as cluster, distributed.Client(cluster) as connected:
        yield connected


def drawing(seed):
    """A frame of lines round a few black areas of different grays, some touching each other."""
    generator = numpy.random.default_rng(seed)
    picture = numpy.zeros((60 + seed, 90), numpy.uint8)
    picture[[0, -1], :] = picture[:, [0, -1]] = 200
    for _ in range(6):
        top, left = generator.integers(2, 40, 2)
        gray = generator.integers(1, 256)
        picture[top : top + 15, left] = picture[top, left : left + 30] = gray
    return picture


@pytest.fixture
def scans(tmp_path):
    """20 pictures in a folder: 18 drawings in BMP, PNG, TIFF and PGM, one file that is no bitmap
    and one cut short, so short that it is refused: a header claiming 8192 x 8192 pixels over a
    few rows."""
    folder = tmp_path / "scans"
    folder.mkdir()
    endings = (".bmp", ".png", ".tif", ".pgm")
    for index in range(PICTURE_COUNT - 2):
        linefill.write_picture(folder / f"drawing {index:02}{endings[index % 4]}", drawing(index))
    (folder / "notes.bmp").write_text("not a picture\n")
    cut = bytearray((folder / "drawing 00.bmp").read_bytes())
    struct.pack_into("<ii", cut, 18, 8192, 8192)
    (folder / "cut.bmp").write_bytes(cut)
    return sorted(folder.iterdir())


BROKEN = {"notes.bmp", "cut.bmp"}


def console_outputs(inputs, folder):
    """What the console program makes of each input: the output's bytes, or its failure's message."""
    assert BINARY.is_file(), f"no console program at {BINARY}; build it or set LINEFILL_BINARY"
    folder.mkdir()
    expected = {}
    for path in inputs:
        output = folder / path.name
        run = subprocess.run([str(BINARY), str(path), str(output)], capture_output=True, check=False)
        expected[path.name] = output.read_bytes() if run.returncode == 0 else os.fsdecode(run.stdout.splitlines()[-1])
    return expected


def pairs_into(inputs, folder):
    folder.mkdir(exist_ok=True)
    return [(path, folder / path.name) for path in inputs]


def check_against_console(results, inputs, expected):
    assert [Path(result.input) for result in results] == inputs
    for result in results:
        name = Path(result.input).name
        if name in BROKEN:
            assert (result.status, result.message, result.region_count) == ("failed", expected[name], None)
            assert not Path(result.output).exists()
        else:
            assert (result.status, result.message) == ("converted", "")
            assert Path(result.output).read_bytes() == expected[name], name
            assert result.region_count > 0 and result.seconds > 0


@pytest.mark.parametrize("transfer", [False, True], ids=["shared files", "transfer"])
def test_batch_gives_the_console_files_and_names_the_failures(client, scans, tmp_path, transfer):
    expected = console_outputs(scans, tmp_path / "console")
    results = linefill.batch.fill_files(pairs_into(scans, tmp_path / "filled"), client=client, transfer=transfer)
    check_against_console(results, scans, expected)
    assert sorted(Path(result.input).name for result in results if result.status == "failed") == sorted(BROKEN)
    assert not [name for name in os.listdir(tmp_path / "filled") if name.startswith(".")]

    table = tmp_path / "results.csv"
    linefill.batch.write_results(results, table)
    with open(table, newline="", encoding="utf-8") as file:
        rows = list(csv.DictReader(file))
    assert [(row["input"], row["status"], row["message"]) for row in rows] == [
        (result.input, result.status, result.message) for result in results]


def test_a_worker_killed_mid_conversion_has_its_picture_converted_elsewhere(client, scans, tmp_path):
    marker = tmp_path / "killed once"
    log = tmp_path / "conversions"

    class KillFirstConversion(distributed.WorkerPlugin):
        """Wraps fill_file in the worker: the first call anywhere kills its own worker process
        outright; every call that completes is logged."""

        def setup(self, worker):
            self.original = linefill.fill_file

            def fill_file(input_path, output_path, **options):
                try:
                    os.close(os.open(marker, os.O_CREAT | os.O_EXCL))
                    os.kill(os.getpid(), 9)
                except FileExistsError:
                    pass
                answer = self.original(input_path, output_path, **options)
                with open(log, "a", encoding="utf-8") as file:
                    file.write(f"{os.fspath(input_path)}\n")
                return answer

            linefill.fill_file = fill_file

        def teardown(self, worker):
            linefill.fill_file = self.original

    drawings = [path for path in scans if path.name not in BROKEN]
    client.register_worker_plugin(KillFirstConversion(), name="kill-first-conversion")
    try:
        results = linefill.batch.fill_files(pairs_into(drawings, tmp_path / "filled"), client=client, retries=2)
    finally:
        client.unregister_worker_plugin("kill-first-conversion")
    assert marker.exists()
    assert [result.status for result in results] == ["converted"] * len(drawings)
    assert sorted(log.read_text(encoding="utf-8").splitlines()) == sorted(map(str, drawings))
    expected = console_outputs(drawings, tmp_path / "console")
    assert all(Path(result.output).read_bytes() == expected[Path(result.input).name] for result in results)


def test_resume_skips_what_is_done_and_force_does_not(client, scans, tmp_path):
    drawings = [path for path in scans if path.name not in BROKEN][:6]
    pairs = pairs_into(drawings, tmp_path / "filled")
    assert {result.status for result in linefill.batch.fill_files(pairs, client=client)} == {"converted"}

    removed, stale = pairs[1][1], pairs[2][1]
    removed.unlink()
    input_time = os.stat(pairs[2][0]).st_mtime_ns
    os.utime(stale, ns=(input_time - 10**9, input_time - 10**9))
    resumed = linefill.batch.fill_files(pairs, client=client)
    assert [result.status for result in resumed] == ["skipped", "converted", "converted", "skipped", "skipped",
                                                     "skipped"]
    assert os.stat(stale).st_mtime_ns > input_time

    forced = linefill.batch.fill_files(pairs, client=client, force=True)
    assert [result.status for result in forced] == ["converted"] * len(pairs)


def test_two_inputs_for_one_output_are_refused_before_anything_runs(client, scans, tmp_path):
    output = tmp_path / "one.bmp"
    with pytest.raises(ValueError, match="would both be written"):
        linefill.batch.fill_files([(scans[0], output), (scans[1], tmp_path / "other.bmp"), (scans[2], output)],
                                  client=client)
    assert not list(tmp_path.glob("*.bmp"))


def test_an_option_this_fill_file_lacks_is_refused(client, scans, tmp_path):
    assert "sharpen" not in inspect.signature(linefill.fill_file).parameters
    with pytest.raises(TypeError, match="'sharpen'"):
        linefill.batch.fill_files(pairs_into(scans, tmp_path / "filled"), client=client, sharpen=True)
    assert not list((tmp_path / "filled").iterdir())


def test_clean_and_ink_reach_fill_file(client, tmp_path):
    ink = numpy.full((60, 80), 255, numpy.uint8)
    ink[10:50, 10:70] = 30
    ink[14:46, 14:66] = 250  # off-white paper inside a dark box
    linefill.write_picture(tmp_path / "scan.png", ink)
    [result] = linefill.batch.fill_files([(tmp_path / "scan.png", tmp_path / "batch.png")], client=client,
                                         clean=True, ink=True)
    assert result.status == "converted", result.message
    linefill.fill_file(tmp_path / "scan.png", tmp_path / "alone.png", clean=True, ink=True)
    assert (tmp_path / "batch.png").read_bytes() == (tmp_path / "alone.png").read_bytes()


def run_command(*arguments, cwd):
    return subprocess.run([sys.executable, "-m", "linefill.batch", *map(str, arguments)], capture_output=True,
                          cwd=cwd, env=os.environ, text=True, check=False)


def test_the_command_status_says_whether_every_picture_converted(client, scans, tmp_path):
    address = client.scheduler.address
    drawings = [path for path in scans if path.name not in BROKEN]

    converted = run_command("filled", *drawings[:3], "--workers", "1", "--ending", ".bmp", cwd=tmp_path)
    assert converted.returncode == 0, converted.stderr
    assert converted.stdout == "3 pictures: 3 converted, 0 skipped, 0 failed\n"
    assert converted.stderr == ""  # no progress bar when standard error is no terminal

    mixed = run_command("filled", *scans, "--scheduler", address, "--ending", ".bmp", "--results", "results.csv",
                        cwd=tmp_path)
    assert mixed.returncode == 1, mixed.stderr
    assert mixed.stdout == f"{PICTURE_COUNT} pictures: 15 converted, 3 skipped, 2 failed\n"
    assert sorted(line.split(": ")[1] for line in mixed.stderr.splitlines()) == sorted(
        str(path) for path in scans if path.name in BROKEN)
    with open(tmp_path / "results.csv", newline="", encoding="utf-8") as file:
        assert sorted(row["status"] for row in csv.DictReader(file)) == sorted(
            ["converted"] * 15 + ["skipped"] * 3 + ["failed"] * 2)

    for wrong in (["filled"], ["filled", drawings[0], "--workers", "0"], ["filled", drawings[0], "--ending", "png"],
                  ["other", drawings[0], scans[0].parent / ".." / "scans" / drawings[0].name]):
        refused = run_command(*wrong, cwd=tmp_path)
        assert refused.returncode == 2, (wrong, refused.stderr)
        assert "usage:" in refused.stderr and refused.stdout == ""
    assert not (tmp_path / "other").exists()


def test_the_command_hands_on_the_consoles_conversion_options(client, scans, tmp_path):
    drawings = [path for path in scans if path.name not in BROKEN][:3]
    run = run_command("filled", *drawings, "--close-gaps", "4", "--whole-borders", "--scheduler",
                      client.scheduler.address, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    for path in drawings:
        alone = tmp_path / ("alone" + path.suffix)
        linefill.fill_file(path, alone, close_gaps=4, whole_borders=True)
        assert (tmp_path / "filled" / path.name).read_bytes() == alone.read_bytes(), path.name
    refused = run_command("refused", *drawings, "--close-gaps", "17", cwd=tmp_path)
    assert refused.returncode == 2 and "1 to 16" in refused.stderr
    assert not (tmp_path / "refused").exists()
