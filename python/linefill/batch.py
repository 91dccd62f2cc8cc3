"""Converts many pictures on a dask.distributed cluster, a local one or one reached at a scheduler's
address: each (input, output) pair is one task calling linefill.fill_file, and a table of results
records what became of every picture. `python3 -m linefill.batch --help` is the command form.

A picture that fails is recorded and the rest go on; a task whose worker dies is run again on
another; an output already newer than its input is skipped, so a batch that was cut short resumes
where it stopped. With transfer=True the pictures travel to the workers and back as bytes, for
workers that cannot see the client's files.
"""
import argparse
import csv
import inspect
import os
import stat
import sys
import tempfile
import threading
import time
from pathlib import Path
from typing import Dict, Iterable, List, NamedTuple, Optional, Tuple

import linefill

__all__ = ["Result", "fill_files", "write_results", "main"]

CONVERTED = "converted"
SKIPPED = "skipped"
FAILED = "failed"


class Result(NamedTuple):
    """What became of one picture of a batch."""

    input: str
    output: str
    status: str  # "converted", "skipped" or "failed"
    message: str  # the failure's message; "" otherwise
    warnings: List[str]  # fill_file's warnings about the input
    region_count: Optional[int]  # None unless converted
    seconds: float  # the conversion's time on its worker; 0 when skipped


# The CPUs the worker process may use, taken when the module is imported there, before any task has
# narrowed the mask of its own thread.
_PROCESS_CPUS = sorted(os.sched_getaffinity(0))
_thread_slots: Dict[int, int] = {}
_thread_slots_lock = threading.Lock()


def _thread_slot(worker_thread_count: int) -> int:
    """A number for the calling thread among the worker's task threads, 0 up to their count."""
    with _thread_slots_lock:
        slot = _thread_slots.setdefault(threading.get_ident(), len(_thread_slots))
    return slot % worker_thread_count


def _share_of_cpus(first_slot: int, host_thread_count: int, worker_thread_count: int) -> List[int]:
    """The CPUs one task thread gets: the host's CPUs cut into as many equal shares as the host has
    task threads over all its workers (any rest spread among them), this thread taking the share of
    its slot. The library uses as
    many threads as the calling thread's affinity mask allows, so the tasks together fill the
    machine once and never oversubscribe it."""
    cpu_count = len(_PROCESS_CPUS)
    slot = first_slot + _thread_slot(worker_thread_count)
    if host_thread_count >= cpu_count:
        return [_PROCESS_CPUS[slot % cpu_count]]
    return _PROCESS_CPUS[slot * cpu_count // host_thread_count : (slot + 1) * cpu_count // host_thread_count]


def _replace_file(path: str, data: bytes) -> None:
    """Writes data to path through a temporary file beside it, renamed over the name only once
    complete on disk, as the library replaces its outputs, so that no reader ever sees half a file;
    the file gets the permissions of the file it replaces, or those a new file gets."""
    folder, name = os.path.split(os.path.abspath(path))
    descriptor, temporary = tempfile.mkstemp(prefix=f".{name[:40]}.", dir=folder)
    try:
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())
        try:
            mode = stat.S_IMODE(os.stat(path).st_mode)
        except FileNotFoundError:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
    # The rename itself lasts only once the folder's entry is on disk.
    folder_descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(folder_descriptor)
    finally:
        os.close(folder_descriptor)


def _explanation_names(explain_dir: Optional[str], input_path: str) -> Dict[str, str]:
    if explain_dir is None:
        return {}
    stem = Path(input_path).stem
    return {"explain": os.path.join(explain_dir, f"{stem}.explain.png"),
            "regions": os.path.join(explain_dir, f"{stem}.regions.csv")}


def _convert(input_path: str, output_path: str, options: dict, explanation: Dict[str, str],
             cpus: Optional[List[int]]) -> Tuple[str, str, List[str], Optional[int], float]:
    """One conversion by fill_file on the CPUs given; linefill.Error is its failure, returned as
    such, so that only a dead worker or a fault of the machine makes Dask run the task again."""
    if cpus is not None:
        os.sched_setaffinity(threading.get_native_id(), cpus)
    start = time.perf_counter()
    try:
        report, warnings = linefill.fill_file(input_path, output_path, **options, **explanation)
    except linefill.Error as error:
        return FAILED, str(error), [], None, time.perf_counter() - start
    return CONVERTED, "", list(warnings), report.region_count, time.perf_counter() - start


def _task(input_path, output_path, explanation, options, plan):
    """The task on a worker reading the client's files: converts them in place."""
    return _convert(input_path, output_path, options, explanation, _worker_cpus(plan))


def _transfer_task(input_path, output_path, explanation, input_bytes, options, plan):
    """The task on a worker that cannot see the client's files: converts the input's bytes in a
    folder of its own under their own names, and returns the result's bytes and the explanation's.
    Messages and warnings name the client's files, not the worker's copies."""
    with tempfile.TemporaryDirectory(prefix="linefill-batch-") as folder:
        local_input = os.path.join(folder, "in", os.path.basename(input_path))
        local_output = os.path.join(folder, "out", os.path.basename(output_path))
        local_explanation = {key: os.path.join(folder, key, os.path.basename(name))
                             for key, name in explanation.items()}
        for path in [local_input, local_output, *local_explanation.values()]:
            os.makedirs(os.path.dirname(path), exist_ok=True)
        Path(local_input).write_bytes(input_bytes)
        status, message, warnings, region_count, seconds = _convert(local_input, local_output, options,
                                                                    local_explanation, _worker_cpus(plan))
        message = message.replace(local_input, input_path).replace(local_output, output_path)
        for key, name in explanation.items():
            message = message.replace(local_explanation[key], name)
        files = {}
        if status == CONVERTED:
            files[output_path] = Path(local_output).read_bytes()
            for key, name in explanation.items():
                if os.path.exists(local_explanation[key]):
                    files[name] = Path(local_explanation[key]).read_bytes()
        return (status, message, warnings, region_count, seconds), files


def _worker_cpus(plan: Dict[str, Tuple[int, int]]) -> Optional[List[int]]:
    """The CPUs for this task by the client's plan, or None (the worker's whole mask) for a worker
    that joined the cluster after the plan was made."""
    from distributed import get_worker

    worker = get_worker()
    if worker.address not in plan:
        return None
    first_slot, host_thread_count = plan[worker.address]
    return _share_of_cpus(first_slot, host_thread_count, worker.state.nthreads)


def _cpu_plan(client) -> Dict[str, Tuple[int, int]]:
    """For each worker: the slot of its first task thread among all the task threads of its host,
    and how many those are, from which each task thread takes its own share of the host's CPUs."""
    workers = client.scheduler_info()["workers"]
    host_threads: Dict[str, int] = {}
    plan = {}
    for address in sorted(workers):
        host = workers[address]["host"]
        plan[address] = host_threads.get(host, 0)
        host_threads[host] = plan[address] + workers[address]["nthreads"]
    return {address: (first_slot, host_threads[workers[address]["host"]]) for address, first_slot in plan.items()}


def _options_handed_on(options: dict) -> dict:
    """The options that were given (not None or False), each checked against what this build's
    fill_file takes, so that a batch asking for one it lacks stops before anything runs."""
    given = {name: value for name, value in options.items() if value is not None and value is not False}
    accepted = inspect.signature(linefill.fill_file).parameters
    for name in given:
        if name not in accepted:
            raise TypeError(f"this linefill's fill_file takes no option {name!r}")
    return given


def _refuse_shared_outputs(pairs: List[Tuple[str, str]]) -> None:
    first_input: Dict[str, str] = {}
    for input_path, output_path in pairs:
        key = os.path.realpath(output_path)
        if key in first_input:
            raise ValueError(f"{first_input[key]} and {input_path} would both be written to {output_path}")
        first_input[key] = input_path


def _up_to_date(input_path: str, outputs: Iterable[str]) -> bool:
    try:
        input_time = os.stat(input_path).st_mtime_ns
        return all(os.stat(output).st_mtime_ns > input_time for output in outputs)
    except OSError:
        return False


class _ProgressBar:
    """A bar on standard error, redrawn in place as pictures finish."""

    def __init__(self, total: int):
        self.total = total
        self.done = 0
        self.failed = 0

    def advance(self, result: Result) -> None:
        self.done += 1
        self.failed += result.status == FAILED
        width = 40
        filled = width * self.done // max(1, self.total)
        failed = f", {self.failed} failed" if self.failed else ""
        sys.stderr.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {self.done}/{self.total}{failed}")
        if self.done == self.total:
            sys.stderr.write("\n")
        sys.stderr.flush()


def fill_files(pairs, *, client=None, workers=None, explain_dir=None, force=False, transfer=False, retries=2,
               progress=False, **options) -> List[Result]:
    """Converts many pictures, each as linefill.fill_file converts one, on a dask.distributed cluster.

    Parameters
    ----------
    pairs : iterable of (input, output)
        The files to read and to write, str or os.PathLike. No two may name one output.
    client : distributed.Client, optional
        The cluster to work on. Without it, a local cluster of worker processes is started for the
        call: `workers` of them (by default one per processor the process may use), one task at a
        time each.
    workers : int, optional
        The number of worker processes of that local cluster; unused with a client.
    explain_dir : str or os.PathLike, optional
        A folder for the explanation of every picture: STEM.explain.png and STEM.regions.csv, as the
        console's --explain and --regions write them (where fill_file can write them).
    force : bool, optional
        Convert even the pictures whose outputs are already newer than their inputs, which are
        otherwise skipped.
    transfer : bool, optional
        Send each input's bytes to its worker and the result's bytes back, which are then written
        here, for workers that cannot see this machine's files.
    retries : int, optional
        How many more times a task is run when its worker dies or fails it.
    progress : bool, optional
        Show a progress bar on standard error.
    **options
        Handed on to linefill.fill_file, where given (not None or False), such as clean=True.

    Returns
    -------
    list of Result
        One per pair, in their order.

    Raises
    ------
    ValueError
        If two pairs name one output, before anything runs.
    TypeError
        If an option is one this linefill's fill_file does not take.
    """
    pairs = [(os.fspath(input_path), os.fspath(output_path)) for input_path, output_path in pairs]
    _refuse_shared_outputs(pairs)
    options = _options_handed_on(options)
    if explain_dir is not None:
        explain_dir = os.fspath(explain_dir)
        _options_handed_on({"explain": True, "regions": True})
        os.makedirs(explain_dir, exist_ok=True)
    if client is not None:
        return _fill_on(client, pairs, explain_dir, force, transfer, retries, progress, options)

    import dask
    from distributed import Client, LocalCluster

    # A worker that dies in the middle of a task makes the scheduler count the task as suspect; it
    # gives up on it only after as many deaths as retries allow.
    with dask.config.set({"distributed.scheduler.allowed-failures": retries}):
        with LocalCluster(n_workers=workers or len(os.sched_getaffinity(0)), threads_per_worker=1, processes=True,
                          dashboard_address=":0") as cluster, Client(cluster) as local_client:
            return _fill_on(local_client, pairs, explain_dir, force, transfer, retries, progress, options)


def _fill_on(client, pairs, explain_dir, force, transfer, retries, progress, options) -> List[Result]:
    from distributed import as_completed

    results: List[Optional[Result]] = [None] * len(pairs)
    bar = _ProgressBar(len(pairs)) if progress else None

    def record(index: int, result: Result) -> None:
        results[index] = result
        if bar is not None:
            bar.advance(result)

    waiting = []
    for index, (input_path, output_path) in enumerate(pairs):
        explanation = _explanation_names(explain_dir, input_path)
        if not force and _up_to_date(input_path, [output_path, *explanation.values()]):
            record(index, Result(input_path, output_path, SKIPPED, "", [], None, 0.0))
        else:
            waiting.append((index, input_path, output_path, explanation))

    plan = _cpu_plan(client)
    # With transfer, every task holds a picture's bytes; only twice as many as the cluster runs at
    # once are on their way, so that a batch of any size fits in the client's and workers' memory.
    in_flight = max(1, 2 * sum(client.nthreads().values())) if transfer else len(waiting)
    pending = iter(waiting)
    tasks = {}

    def submit_next():
        for index, input_path, output_path, explanation in pending:
            if transfer:
                try:
                    data = Path(input_path).read_bytes()
                except OSError as error:
                    record(index, Result(input_path, output_path, FAILED, f"{input_path}: {error.strerror}", [],
                                         None, 0.0))
                    continue
                # Scattered, the bytes go straight to a worker, which then runs the task, rather
                # than through the scheduler inside the task.
                picture = client.scatter(data, hash=False)
                future = client.submit(_transfer_task, *_absolute(input_path, output_path, explanation), picture,
                                       options, plan, retries=retries, pure=False)
            else:
                future = client.submit(_task, *_absolute(input_path, output_path, explanation), options, plan,
                                       retries=retries, pure=False)
            tasks[future] = (index, input_path, output_path, explanation)
            return future
        return None

    finished = as_completed()
    for _ in range(in_flight):
        future = submit_next()
        if future is None:
            break
        finished.add(future)
    for future in finished:
        index, input_path, output_path, explanation = tasks.pop(future)
        record(index, _collect(future, input_path, output_path, explanation, transfer))
        following = submit_next()
        if following is not None:
            finished.add(following)
    return results


def _absolute(input_path: str, output_path: str, explanation: Dict[str, str]):
    """The names as the tasks get them: workers do not share the client's working folder."""
    return (os.path.abspath(input_path), os.path.abspath(output_path),
            {key: os.path.abspath(name) for key, name in explanation.items()})


def _collect(future, input_path: str, output_path: str, explanation: Dict[str, str], transfer: bool) -> Result:
    """The result of a finished task, its message naming the files as the caller did; with
    transfer, its files are written here first."""
    try:
        answer = future.result()
    except Exception as error:  # a worker that died more often than retries allow, or a fault of it
        return Result(input_path, output_path, FAILED, f"{type(error).__name__}: {error}", [], None, 0.0)
    if transfer:
        answer, files = answer
        try:
            for path, data in files.items():
                _replace_file(path, data)
        except OSError as error:
            return Result(input_path, output_path, FAILED, f"{error.filename}: {error.strerror}", answer[2], None,
                          answer[4])
    status, message, warnings, region_count, seconds = answer
    absolute_input, absolute_output, absolute_explanation = _absolute(input_path, output_path, explanation)
    for given, absolute in zip([input_path, output_path, *explanation.values()],
                               [absolute_input, absolute_output, *absolute_explanation.values()]):
        message = message.replace(absolute, given)
    return Result(input_path, output_path, status, message, warnings, region_count, seconds)


def write_results(results: Iterable[Result], file) -> None:
    """Writes the results as CSV, a heading and a row per picture, to a path or an open text file;
    a picture's warnings are joined by "; "."""
    if isinstance(file, (str, bytes, os.PathLike)):
        with open(file, "w", newline="", encoding="utf-8") as opened:
            write_results(results, opened)
        return
    writer = csv.writer(file)
    writer.writerow(Result._fields)
    for result in results:
        region_count = "" if result.region_count is None else result.region_count
        writer.writerow([result.input, result.output, result.status, result.message, "; ".join(result.warnings),
                         region_count, f"{result.seconds:.3f}"])


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m linefill.batch",
        description="Fills the black areas of many gray line drawings on a Dask cluster: each INPUT is "
        "written to OUT_DIR/<its stem><ending>. Outputs newer than their inputs are skipped. The "
        "status is 0 when every picture was converted or skipped, 1 when any failed, 2 for a wrong "
        "command line.")
    parser.add_argument("out_dir", metavar="OUT_DIR", help="the folder for the results (made if missing)")
    parser.add_argument("inputs", metavar="INPUT", nargs="+", help="the pictures to convert")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running cluster's scheduler, such as tcp://host:8786 (default: a local cluster)")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="worker processes of the local cluster (default: one per processor)")
    parser.add_argument("--ending", metavar="ENDING",
                        help="the outputs' ending, such as .png (default: the input's own, or .bmp)")
    parser.add_argument("--clean", action="store_true", help="hand clean=True on to fill_file")
    parser.add_argument("--ink", action="store_true", help="hand ink=True on to fill_file")
    parser.add_argument("--close-gaps", type=int, metavar="N", dest="close_gaps",
                        help="hand close_gaps=N on to fill_file: gaps of up to N pixels (1 to 16) closed")
    parser.add_argument("--whole-borders", action="store_true", dest="whole_borders",
                        help="hand whole_borders=True on to fill_file")
    parser.add_argument("--strict", action="store_true",
                        help="hand strict=True on to fill_file: a picture that draws a warning fails")
    parser.add_argument("--explain", action="store_true",
                        help="also write STEM.explain.png and STEM.regions.csv into OUT_DIR")
    parser.add_argument("--results", metavar="FILE.csv", help="write the table of results as CSV")
    parser.add_argument("--force", action="store_true", help="convert even pictures whose outputs are up to date")
    parser.add_argument("--transfer", action="store_true",
                        help="send the pictures to the workers and the results back, for workers that "
                        "cannot see these files")
    parser.add_argument("--retries", type=int, default=2, metavar="N",
                        help="how often a picture is tried again when its worker dies (default: 2)")
    return parser


def output_name(out_dir: str, input_path: str, ending: Optional[str]) -> str:
    """OUT_DIR/<the input's stem><ending>, the ending by default the input's own, or .bmp."""
    path = Path(input_path)
    return os.path.join(out_dir, path.stem + (ending or path.suffix or ".bmp"))


def main(argv=None) -> int:
    parser = _parser()
    arguments = parser.parse_args(argv)
    if arguments.workers is not None and arguments.workers < 1:
        parser.error("--workers needs a count of 1 or more")
    if arguments.retries < 0:
        parser.error("--retries needs a count of 0 or more")
    if arguments.ending is not None and not arguments.ending.startswith("."):
        parser.error(f"--ending {arguments.ending}: an ending begins with '.', such as .png")
    if arguments.close_gaps is not None and not 1 <= arguments.close_gaps <= 16:
        parser.error("--close-gaps needs a width of 1 to 16 pixels")
    conversion_options = {"clean": arguments.clean, "ink": arguments.ink, "close_gaps": arguments.close_gaps,
                          "whole_borders": arguments.whole_borders, "strict": arguments.strict}
    pairs = [(name, output_name(arguments.out_dir, name, arguments.ending)) for name in arguments.inputs]
    try:
        _refuse_shared_outputs(pairs)
        _options_handed_on(conversion_options)
        if arguments.explain:
            _options_handed_on({"explain": True, "regions": True})
    except ValueError as error:
        parser.error(str(error))
    except TypeError:
        given = [f"--{name.replace('_', '-')}" for name in (*conversion_options, "explain") if getattr(arguments, name)]
        parser.error(f"{' '.join(given)}: not supported by this linefill ({linefill.__version__})")
    os.makedirs(arguments.out_dir, exist_ok=True)
    settings = dict(explain_dir=arguments.out_dir if arguments.explain else None, force=arguments.force,
                    transfer=arguments.transfer, retries=arguments.retries, progress=sys.stderr.isatty(),
                    **conversion_options)
    if arguments.scheduler is None:
        results = fill_files(pairs, workers=arguments.workers, **settings)
    else:
        from distributed import Client

        with Client(arguments.scheduler) as client:
            results = fill_files(pairs, client=client, **settings)
    if arguments.results is not None:
        write_results(results, arguments.results)
    counts = {status: sum(result.status == status for result in results) for status in (CONVERTED, SKIPPED, FAILED)}
    for result in results:
        if result.status == FAILED:
            print(f"failed: {result.input}: {result.message}", file=sys.stderr)
    print(f"{len(results)} pictures: {counts[CONVERTED]} converted, {counts[SKIPPED]} skipped, {counts[FAILED]} failed")
    return 1 if counts[FAILED] else 0


if __name__ == "__main__":
    # The tasks must name functions of linefill.batch, which the workers import, not of __main__.
    from linefill.batch import main as batch_main

    sys.exit(batch_main())
