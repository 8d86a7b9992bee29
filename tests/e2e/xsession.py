"""A private X server, sound server and session bus for running the real program in a test.

Xvfb gives a real X server (no window manager, so windows stand where the program puts
them); PulseAudio with a null sink takes the sound, and its monitor is recorded. The
session bus is the test's own, with nothing on it that the test doesn't start: never the
machine's, whose desktop the program would otherwise ask to stay awake.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

RATE = 44100
SINK = "zvontik_test"


def need(*commands):
    missing = [c for c in commands if shutil.which(c) is None]
    if missing:
        raise SystemExit("missing commands: " + ", ".join(missing))


class Session:
    def __init__(self, workdir, screen="1280x800"):
        need("Xvfb", "pulseaudio", "pactl", "parec", "xdotool")
        self.screen = screen
        self.runtime = os.path.join(workdir, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.procs = []
        self.apps = []  # programs under test, ended when the session closes
        self.display = self._start_x()
        self.bus = self._start_bus()
        self._start_pulse()

    def _start_x(self):
        read_fd, write_fd = os.pipe()
        # -noreset: by default the server resets when its last client leaves, and a program
        # started during that reset can't connect.
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen + "x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(proc)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise SystemExit("Xvfb did not start")
        return ":" + number

    def _start_bus(self):
        """A session bus of the test's own: no service on it is started on demand."""
        need("dbus-daemon")
        folder = os.path.join(self.runtime, "bus")
        os.makedirs(folder)
        config = os.path.join(folder, "session.conf")
        with open(config, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                 f"--print-address={write_fd}"],
                                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(proc)
        with os.fdopen(read_fd) as pipe:
            address = pipe.readline().strip()
        if not address:
            raise SystemExit("dbus-daemon did not start")
        return address

    def _start_pulse(self, socket=None):
        """Starts the sound server; `socket` is a path of its own to listen on instead of
        the one programs find."""
        env = self.env(**({"PULSE_SERVER": "unix:" + socket} if socket else {}))
        proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", f"--load=module-null-sink sink_name={SINK}",
             "--load=module-native-protocol-unix" + (f" socket={socket}" if socket else ""),
             "--log-target=stderr"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        self.pulse = proc
        deadline = time.time() + 15
        while time.time() < deadline:
            if subprocess.run(["pactl", "info"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                subprocess.run(["pactl", "set-default-sink", SINK], env=env, check=True)
                return
            time.sleep(0.1)
        raise SystemExit("PulseAudio did not start")

    # Faults of the sound server, for real.
    def kill_pulse(self):
        self.pulse.kill()
        self.pulse.wait()

    def restart_pulse(self):
        self._start_pulse()

    def restart_pulse_recorded(self, ready=None):
        """The sound server started again, its sink recorded before any program can reach
        it; returns the recorder. A null sink with no stream renders 2 s ahead and looks
        again only then: a recorder that connects after the start hears nothing for 2 s,
        and a program's stream waits as long, where a desktop's sink plays at once. So the
        server listens first on a socket of its own, its sink restarts once the recorder is
        in, `ready` runs (real-time priority, say), and only then does it open the socket
        programs find."""
        private = os.path.join(self.runtime, "recorder-socket")
        env = self.env(PULSE_SERVER="unix:" + private)
        self._start_pulse(socket=private)
        recorder = Recorder(self, server=private)
        deadline = time.time() + 10
        while not subprocess.run(["pactl", "list", "short", "source-outputs"], env=env,
                                 capture_output=True, check=True).stdout.strip():
            if time.time() > deadline:
                raise SystemExit("the recorder did not reach the sound server")
            time.sleep(0.01)
        for state in ("1", "0"):
            subprocess.run(["pactl", "suspend-sink", SINK, state], env=env, check=True)
        recorder.wait_for_data()
        if ready:
            ready()
        subprocess.run(["pactl", "load-module", "module-native-protocol-unix"], env=env,
                       check=True, capture_output=True)
        return recorder

    def pause_pulse(self):
        os.kill(self.pulse.pid, signal.SIGSTOP)

    def resume_pulse(self):
        os.kill(self.pulse.pid, signal.SIGCONT)

    def env(self, **extra):
        env = dict(os.environ)
        env.update({
            "DISPLAY": getattr(self, "display", ""),
            "XDG_RUNTIME_DIR": self.runtime,
            "HOME": self.runtime,
            "PULSE_SERVER": "unix:" + os.path.join(self.runtime, "pulse", "native"),
            "DBUS_SESSION_BUS_ADDRESS": getattr(self, "bus", ""),
            "QT_QPA_PLATFORM": "xcb",
        })
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def xdotool(self, *args, timeout=10):
        result = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True,
                                text=True, timeout=timeout)
        return result.stdout.split()

    def windows_named(self, name):
        return self.xdotool("search", "--onlyvisible", "--name", name)

    def geometry(self, window):
        """(left, top, width, height) of a window, in the screen's pixels."""
        values = dict(line.split("=", 1) for line in
                      self.xdotool("getwindowgeometry", "--shell", window))
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def screenshot(self, path):
        need("import")
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True)

    def close(self):
        for app in self.apps:
            if app.poll() is None:
                app.kill()
                app.wait()
        for proc in reversed(self.procs):
            proc.terminate()
        for proc in self.procs:
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()


class Recorder:
    """Records the null sink's monitor as mono 16-bit samples, with wall-clock anchors."""

    CHUNK = 441 * 2  # 10 ms

    def __init__(self, session, sink=SINK, server=None):
        """`server`: the sound server's socket, when not the one programs find."""
        self.samples = bytearray()
        self.anchors = []  # (wall time when a chunk arrived, samples received by then)
        env = session.env(**({"PULSE_SERVER": "unix:" + server} if server else {}))
        self.proc = subprocess.Popen(
            ["parec", "-d", sink + ".monitor", "--format=s16le", f"--rate={RATE}",
             "--channels=1", "--latency-msec=10", "--raw"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            data = os.read(fd, self.CHUNK)
            if not data:
                return
            now = time.time()
            self.samples += data
            self.anchors.append((now, len(self.samples) // 2))

    def wait_for_data(self, timeout=10):
        deadline = time.time() + timeout
        while not self.anchors:
            if time.time() > deadline:
                raise SystemExit("no data from the sound server's monitor")
            time.sleep(0.02)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=5)
        self.thread.join(timeout=5)

    def values(self):
        count = len(self.samples) // 2
        return memoryview(bytes(self.samples[:count * 2])).cast("h")

    # Samples reach us only after they were played, so each chunk's arrival bounds the
    # play time of the samples in it from above; the tightest nearby bound is the best
    # estimate. Only anchors within a couple of seconds count, so a dropped stretch of
    # the recording or a drifting sink clock doesn't skew estimates far away from it.
    NEARBY = 2 * RATE

    def time_of(self, index):
        """Wall time at which sample `index` was played."""
        bounds = [t - (n - index) / RATE for t, n in self.anchors
                  if index <= n <= index + self.NEARBY]
        if not bounds:
            t, n = self.anchors[-1]
            return t - (n - index) / RATE
        return min(bounds)

    def index_at(self, wall):
        """The sample played at wall time `wall`."""
        estimates = [n - (t - wall) * RATE for t, n in self.anchors
                     if wall <= t <= wall + self.NEARBY / RATE]
        if not estimates:
            t, n = self.anchors[-1]
            estimates = [n - (t - wall) * RATE]
        return max(0, int(max(estimates)))


def children_of(pid):
    """The processes whose parent is `pid` (the clock's player processes)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid and fields[0] != "Z":
            found.append(int(entry))
    return found


def thread_count(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def check(condition, message):
    if not condition:
        raise AssertionError(message)
    print("ok:", message)


def write_text(path, text):
    with open(path, "wb") as f:
        f.write(text.encode())


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode()


def launch(session, program, cwd, log_path, command=None, env=None):
    """Starts the program in `cwd` with a 24-hour clock and waits for its clock window."""
    log = open(log_path, "a")
    app = subprocess.Popen(command or [program], cwd=cwd,
                           env=env or session.env(LC_ALL="C.UTF-8"),
                           stdout=log, stderr=subprocess.STDOUT)
    session.apps.append(app)
    windows = []
    deadline = time.time() + 10
    while not windows and time.time() < deadline:
        windows = session.windows_named("Часы с будильником")
        time.sleep(0.05)
    check(windows, "the clock window is shown")
    return app, windows[0]


def make_home(tmp):
    """The folder the program starts in, and its melody folder."""
    home = os.path.join(tmp, "home")
    music = os.path.join(home, "Music")
    os.makedirs(music)
    return home, music


def alarm_in_files(tmp, melody, name, ahead):
    """A start folder whose melody folder holds `melody` as `name`, chosen, and the alarm
    `ahead` seconds from now in the time files; returns (home, music, alarm second)."""
    home, music = make_home(tmp)
    song = os.path.join(music, name)
    shutil.copy(melody, song)
    write_text(os.path.join(music, "Musica.txt"), song)
    alarm = int(time.time()) + ahead
    write_time_files(music, clock_texts(alarm))
    return home, music, alarm


def clock_texts(moment):
    """Hour, minute and second as a 24-hour clock with leading zeros shows them."""
    return time.strftime("%H:%M:%S", time.localtime(moment)).split(":")


def write_time_files(music, texts):
    for name, text in zip(("00.txt", "01.txt", "02.txt"), texts):
        write_text(os.path.join(music, name), text)


def run_scenario(scenario, screen="1280x800"):
    """Runs scenario(session, recorder, tmp) with its own X and sound servers and prints
    the verdict; the program's output is shown when a check fails."""
    with tempfile.TemporaryDirectory() as tmp:
        session = Session(tmp, screen)
        recorder = None
        try:
            recorder = Recorder(session)
            recorder.wait_for_data()
            scenario(session, recorder, tmp)
        except (AssertionError, subprocess.TimeoutExpired) as failure:
            print("FAIL:", failure)
            log_path = os.path.join(tmp, "program.log")
            if os.path.exists(log_path):
                with open(log_path) as log:
                    print("program output:\n" + log.read())
            print("0 passed, 1 failed")
            return 1
        finally:
            if recorder is not None and recorder.proc.poll() is None:
                recorder.stop()
            session.close()
    print("1 passed, 0 failed")
    return 0


def wait_until(moment, app):
    while time.time() < moment:
        if app.poll() is not None:
            raise AssertionError(f"the program ended early ({app.returncode})")
        time.sleep(0.05)


def loud_segments(values, threshold=3000, gap=0.05):
    """(first, last) sample index of each stretch of sound; gaps shorter than `gap` join."""
    segments = []
    window = RATE // 200  # 5 ms
    max_gap = int(gap * RATE)
    for start in range(0, len(values), window):
        block = values[start:start + window]
        if max(block, default=0) < threshold and -min(block, default=0) < threshold:
            continue
        first = next(i for i in range(start, start + len(block)) if abs(values[i]) >= threshold)
        last = max(i for i in range(start, start + len(block)) if abs(values[i]) >= threshold)
        if segments and first - segments[-1][1] <= max_gap:
            segments[-1][1] = last
        else:
            segments.append([first, last])
    return segments


def frequency(values, start, seconds=0.04):
    """The dominant frequency of a stretch of a pure tone, from its zero crossings."""
    end = min(len(values), start + int(seconds * RATE))
    crossings = sum(1 for i in range(start + 1, end) if (values[i - 1] < 0) != (values[i] < 0))
    return crossings / 2 / ((end - start) / RATE)


def make_mp3(path, notes, rate=RATE, tag=True, repeat=1):
    """Encodes legato sine notes, [(hz, seconds), ...], as an MP3 with LAME's header, so
    the decoder leaves out the encoder delay and the first note starts at once (without
    it, `tag` False, the encoder's delay is played first). A note of 0 Hz is silence.
    With `repeat`, the notes that many times over, each time faded in and out: a long
    melody in a few seconds."""
    import math
    import struct
    import wave
    need("lame")
    wav_path = path + ".wav"
    fade = int(rate * 0.01)
    total = int(sum(seconds for _, seconds in notes) * rate)
    frames = bytearray()
    phase = 0.0
    n = 0
    for hz, seconds in notes:
        for _ in range(int(seconds * rate)):
            phase += 2 * math.pi * hz / rate
            gain = min(1.0, n / fade, (total - n) / fade)
            level = 0.5 * gain * math.sin(phase) if hz else 0.0
            frames += struct.pack("<h", int(level * 32767))
            n += 1
    if repeat > 1:
        # Raw samples through a pipe: no file of the whole length.
        encoder = subprocess.Popen(["lame", "--quiet", "-r", "-s", str(rate / 1000), "--bitwidth", "16",
                                    "--signed", "--little-endian", "-m", "m", "-b", "64", "--cbr"]
                                   + ([] if tag else ["-t"]) + ["-", path],
                                   stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
        for _ in range(repeat):
            encoder.stdin.write(frames)
        encoder.stdin.close()
        if encoder.wait() != 0:
            raise SystemExit(f"lame could not encode {path}")
        return
    with wave.open(wav_path, "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(rate)
        wav.writeframes(bytes(frames))
    subprocess.run(["lame", "--quiet", "-b", "64", "--cbr"] + ([] if tag else ["-t"]) + [wav_path, path],
                   check=True)
    os.remove(wav_path)


def wait_for_window(session, name, timeout=5):
    deadline = time.time() + timeout
    while time.time() < deadline:
        windows = session.windows_named(name)
        if windows:
            return windows
        time.sleep(0.05)
    return []


# Where the first sound may fall, from the start of the alarm second: what the player
# holds, or, under the sanitizers (ZVONTIK_LOOSE_TIMING), only roughly.
TIGHT_ONSET = (-0.005, 0.03)


def check_onset(recorder, first_sample, alarm, allowed):
    """The sound starts at the alarm second, at most `allowed` seconds into it (and within
    TIGHT_ONSET unless timing is loose); returns when."""
    onset = recorder.time_of(first_sample)
    late = onset - alarm
    if os.environ.get("ZVONTIK_LOOSE_TIMING"):
        low, high = TIGHT_ONSET[0], allowed
    else:
        low, high = TIGHT_ONSET[0], min(allowed, TIGHT_ONSET[1])
    check(low <= late <= high,
          f"it starts {late * 1000:.0f} ms after the start of the alarm second "
          f"(allowed {low * 1000:.0f}..{high * 1000:.0f} ms)")
    return onset


def rings_on_the_second(session, recorder, app, alarm, allowed):
    """Once the alarm second is past: no error box, and the melody heard from the second."""
    wait_until(alarm + 1.5, app)
    check(not session.windows_named("Звонтик"), "no error box")
    segments = loud_segments(recorder.values())
    check(segments, "the melody is heard")
    check_onset(recorder, segments[0][0], alarm, allowed)


def window_image(session, window):
    """The window's pixels as the X server holds them."""
    need("xwd")
    return subprocess.run(["xwd", "-silent", "-id", window], env=session.env(),
                          capture_output=True, check=True, timeout=10).stdout


def check_ticking(session, window, app):
    """The clock window shows a new time a second later; on a busy machine (Wine starting
    beside it on two cores) its repaint may come a few seconds late, a frozen clock never."""
    first = window_image(session, window)
    wait_until(time.time() + 1.1, app)
    deadline = time.time() + 4
    while window_image(session, window) == first and time.time() < deadline:
        wait_until(time.time() + 0.2, app)
    check(window_image(session, window) != first, "the clock goes on ticking")


def dismiss_box(session, box):
    session.xdotool("windowfocus", "--sync", box)
    session.xdotool("key", "Return")
    deadline = time.time() + 3
    while session.windows_named("Звонтик") and time.time() < deadline:
        time.sleep(0.05)
    check(not session.windows_named("Звонтик"), "OK closes the box")


def end_with_escape(session, window, app):
    """Esc in the clock window ends the program; returns when it was pressed."""
    session.xdotool("windowfocus", "--sync", window)
    session.xdotool("key", "Escape")
    pressed = time.time()
    status = app.wait(timeout=5)
    check(status == 0, f"Esc ends the program (exit status {status})")
    return pressed
