/*
 * Holds the whole --help text as one literal, which main writes to standard output as a report
 * once the command line has parsed, before any replay, merge or run.
 */
#include "uLoadOptions.h"

// The text is fixed and takes no figure from the code, so a changed constant has to be changed
// here by hand: the 100 ms period is LoadDutyPeriodNs, the 64 MiB limit is LoadDocumentLimit, and
// statuses 0 to 3 are the constants in uLoadExit.h. The wording for --load follows PlanDuty and
// MoreWork: at 50 a worker has 50 ms of CPU time in each 100 ms period, but renders at least one
// round however small its share.
std::string LoadHelpText() {
  // A raw literal, so line breaks, quotes and indentation are printed as they stand. NAME follows
  // the opening bracket directly, or the help would begin with a blank line, and the last break
  // before the closing bracket ends the output with a newline. The backslash in the --openmetrics
  // example is printed too, as the shell's line continuation. A closing bracket followed directly
  // by a double quote would end the literal early, so new text must avoid that pair.
  return R"(NAME
    corebounce-load - load every chosen CPU with corebounce's rendering and
    check each CPU's results against another CPU's

SYNOPSIS
    corebounce-load [OPTION]...
    corebounce-load --replay FILE [--renders N]
    corebounce-load --merge [--json FILE] FILE...

DESCRIPTION
    Renders the corebounce window's scenes without a window, on one worker
    thread per CPU, as fast as the CPUs go (or for a share of each period,
    --load). Each worker renders one band of an 800 x 600 picture over and
    over; up to 16 workers share a picture, more workers get more pictures.
    Work is handed out in batches of one 100 ms period, which every worker
    fills with as many renders as its CPU manages; the scenes move on every
    batch, with the window's sprites, saturating addition and row kernels.

    Verification (on unless --no-verify): in every batch each worker's band
    is rendered again by another worker, on another CPU, and the two are
    compared by hash; the pairing turns from batch to batch. A mismatch is
    reported at once with the picture, the band, the first differing pixel,
    both values and the CPU of each version; the manager's thread renders
    the band a third time, and the version it agrees with was right. The run
    goes on counting errors unless --stop-on-error.

OPTIONS
    -d, --duration T      how long: 90, 90s, 5m, 1h; 0 runs until interrupted;
                          default 60s
    -t, --threads N|all   worker threads, 1 up to the CPUs this process may use
                          (its affinity set, as taskset or a cgroup sets it);
                          default all of them
        --load P          per cent of each worker's time spent rendering, 1-100,
                          in CPU time, as a duty cycle over 100 ms periods;
                          default 100
    -l, --level L         load level 0-10, 200 sprites each; default 10
    -p, --pattern P       sprite pattern 0-5: 0-4 give every sprite that image,
                          5 a random one of the five; default 5
    -s, --seed S          random seed of the scenes; default 20240607
        --pin             tie each worker to a CPU of its own (default)
        --no-pin          leave the workers' placement to the scheduler
    -k, --kernel K        row kernels: auto, scalar, sse2, avx2 or avx512;
                          default auto (the best this processor runs)
        --no-verify       do not cross-check the workers
        --stop-on-error   end the run at the first mismatch
        --self-test       flip one bit of one worker's band once, early in the
                          run; succeeds only if the check catches it within a
                          second and puts it down to that worker's CPU
    -j, --json FILE       write the run as JSON to FILE ('-': standard output;
                          the table then goes to standard error)
        --chart FILE      write the per-second throughput and clocks as an SVG
                          chart
        --openmetrics FILE
                          keep FILE, in the Prometheus text format, up to date
                          with the run for node_exporter's textfile collector
                          (name it NAME.prom in the collector's folder): it is
                          replaced every second and at the end by writing
                          FILE.tmp-PID beside it and renaming that over it, so
                          a reader never sees it half-written. FILE must be a
                          plain file or a new name, not a link or a device
        --no-telemetry    do not measure each CPU's clock or read its wait,
                          steal and sensors (the cause of a slowdown is then
                          not told)
    -q, --quiet           no status line and no table
        --replay FILE     run no load: render every mismatch recorded in
                          FILE (a run's --json document) again, 4000 times
                          on the CPU it blamed and 400 times on each of up
                          to 3 others, all at once, and say per mismatch
                          whether it reproduces (a stuck fault) or not
                          (transient); the first 16 mismatches are replayed
        --renders N       with --replay: render each band N times on the
                          blamed CPU and N/10 times (at least once) on each
                          other, 1-1000000; default 4000
        --merge FILE...   run no load: read the --json documents of many
                          runs (many machines) and print one table: host,
                          CPU model, CPUs, minutes, Mpix/s per CPU (median
                          and the slowest CPU), median clock ('-' where the
                          document has none), mismatches and a verdict per
                          run, then the slowest CPUs of each CPU model;
                          with --json FILE also the merged document
    -h, --help            show this help and exit
    -V, --version         show the version and exit

OUTPUT
    On a terminal, a status line on standard error, redrawn each second:
    elapsed and remaining time, pictures per second, sprite pixels added per
    second (Mpix/s), the slowest and the fastest CPU, the lowest and
    highest clock, the hottest CPU where the kernel has temperatures,
    errors so far.

    Telemetry (unless --no-telemetry): once a second each worker measures
    its own CPU's clock with a chain of dependent additions (one cycle
    each; the best of 7 of about 35 us), which works in virtual machines
    too, where cpufreq is hidden and /proc/cpuinfo's MHz is a fixed figure.
    Beside it come the time the worker waited for its CPU while runnable
    (schedstat), the CPU's steal time (/proc/stat), and where the kernel
    has them cpufreq's current and highest clock, the temperature of the
    CPU's core or package (hwmon coretemp/k10temp, a processor thermal
    zone) and the thermal_throttle counters. A reading the machine does
    not have is null in the JSON and "-" in the table, never a guess.

    At the end, a table with one row per worker: its CPU, band renders,
    Mpix/s, busy per cent (its thread's CPU time against the run's wall
    time), how many of its bands were compared, errors, its lowest and
    median clock, and the per cent of the run it waited for its CPU and
    lost to steal; then the total. A warning follows when the throughput
    of any 5-second window fell more than 10 % below the first one's, for
    the run and for each CPU; a CPU's warning names the cause that fits,
    with the figures of both windows: the clock fell, another task took
    the CPU (it waited for it), or the host took the CPU (steal). A CPU
    whose sprite pixels per clock cycle are more than 15 % off the median
    of the CPUs of its model is named too.

    The JSON document holds "context" (the machine, as corebounce-bench
    writes it), "options", "samples" (one a second: t_s, fps, mpix_per_s,
    errors, and per CPU mpix_per_s, busy_percent, wait_percent,
    steal_percent, clock_mhz, cpufreq_mhz and temperature_c), "summary"
    (per CPU also model, clock_mhz_min and _median, cpufreq_max_mhz,
    temperature_max_c, thermal_throttle_events, wait_percent,
    steal_percent, pixels_per_cycle, per_cycle_outlier and "slowed", the
    slowest window with its cause, or null; and telemetry_cpu_percent,
    what the telemetry took of the workers' CPU time) and "errors"
    (every mismatch, with the line that reported it and, in "replay", what
    renders its band again: seed, workers, level, pattern, batch, picture,
    band, bands, kernel and both versions' hashes).

    A report file is written once the run is over. A regular file (or a new
    name) is replaced only when the whole report is on the disk, so a full
    disk leaves the old one as it was; a FIFO or a device (/dev/stdout,
    /dev/null, a terminal) is written in place, a FIFO waiting for its
    reader; a symbolic link is written through, and stays. Folders, block
    devices, sockets, names that are not UTF-8, unwritable places and one
    file named twice (in any spelling) are refused before the run.

    SIGINT or SIGTERM ends the run at the next picture; the table and the
    JSON are still written. A second one ends the program at once.

EXIT STATUS
    0  every result was right (and a --self-test was caught)
    1  a CPU computed wrong (a mismatch), or a --self-test's flipped bit was
       not caught: the machine's fault; this status wins over 3
    2  bad command line; nothing was run
    3  the run could not be done or reported: a report (the table, --json,
       --chart, the last --openmetrics) could not be written, the CPUs
       this process may use could not be read or its workers could not be
       started, or it was interrupted before its first batch was done (or,
       with --self-test, before the bit was flipped); says nothing about
       the CPUs. The line on standard error names the file and the reason

    With --replay: 1 when a mismatch reproduces, 3 when the document or a
    record in it cannot be replayed. With --merge: 1 when a run had a
    mismatch (or a self-test that was not caught), 3 when a document was
    refused (one line each: not a regular file, over 64 MiB, not a
    corebounce-load run's JSON, a field of the wrong type or range).

EXAMPLES
    corebounce-load                          # all CPUs, 60 s
    corebounce-load --threads 4 --load 50 --duration 5m
    corebounce-load --duration 0 --json run.json --chart run.svg
    corebounce-load --self-test --duration 3
    corebounce-load --duration 10m --openmetrics \
        /var/lib/prometheus/node-exporter/corebounce.prom
    corebounce-load --stop-on-error --json run.json; corebounce-load --replay run.json
    corebounce-load --merge --json fleet.json node*.json
)";
}
