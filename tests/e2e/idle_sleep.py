#!/usr/bin/env python3
"""The clock keeps a desktop left alone from suspending while an alarm is set: it holds one
inhibition of suspend through the desktop's service on the session's own bus, with a
reason naming the alarm, lets it go when the alarm is typed away and takes it again when
one is set. The services are stand-ins (inhibit_service) that keep what they hold as the
real ones do; in "real_portal" the real xdg-desktop-portal stands between the clock and a
stand-in backend.

Usage: idle_sleep.py CASE PROGRAM MELODY.mp3 INHIBIT_SERVICE
CASE: portal, gnome, power_management, portal_without_inhibit, first_values, restarted,
      restarted_alone, none, real_portal
"""
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_sets_alarm import DONE_BUTTON, HOUR_FIELD, click, open_dialog  # noqa: E402
from xsession import (alarm_in_files, check, check_ticking, clock_texts, end_with_escape,  # noqa: E402
                      launch, need, read_text, run_scenario, write_time_files)

SUSPEND = 4  # the portal's and GNOME's flag for suspend alike
# From a key in the dialog to the service letting go: a tick and a call, under the
# sanitizers on two busy cores.
RELEASED_WITHIN = 1.0
# A start, its first tick and its first calls.
HELD_WITHIN = 10


class Standin:
    """One stand-in service on the session's bus, and what it says it holds."""

    def __init__(self, session, program, kind, *options, env=None):
        self.kind = kind
        self.lines = []  # (time, line)
        self.proc = subprocess.Popen([program, kind, *options], env=env or session.env(),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        session.procs.append(self.proc)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        check(self.wait(lambda: any(l.startswith("ready ") for l in self.said()), 15),
              f"the {kind} stand-in owns its name")

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append((time.time(), line.rstrip("\n")))

    def said(self, since=0):
        return [line for t, line in list(self.lines) if t >= since]

    def held(self):
        """What it holds now: {id: (flags, app, reason)}."""
        holding = {}
        for line in self.said():
            match = re.fullmatch(r"inhibit (\d+) flags=(\d+) app=(.*?) reason=(.*)", line)
            if match:
                holding[match.group(1)] = (int(match.group(2)), match.group(3), match.group(4))
            elif line.split(" ")[0] in ("release", "gone"):
                holding.pop(line.split(" ")[1], None)
        return holding

    def asked(self):
        return [line for line in self.said() if line.startswith("inhibit ")]

    @staticmethod
    def wait(condition, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if condition():
                return True
            time.sleep(0.02)
        return condition()

    def kill(self):
        self.proc.kill()
        self.proc.wait()


def reason_for(texts):
    return "Будильник на " + ":".join(texts)


def check_holds(standin, reason, flags, what):
    """It holds exactly one inhibition, of suspend, with this reason."""
    held = list(standin.held().values())
    check(len(held) == 1 and held[0][2] == reason and (flags is None or held[0][0] == flags),
          f"{what}: the {standin.kind} service holds one inhibition with «{reason}» ({held})")
    return held[0]


def check_none(standins, what):
    held = {s.kind: s.held() for s in standins if s.held()}
    check(not held, f"{what}: nothing else is held ({held})")


def wait_holding(standin, count=1, timeout=HELD_WITHIN):
    return Standin.wait(lambda: len(standin.held()) >= count, timeout)


def program_lines(log_path, pattern):
    with open(log_path, errors="replace") as f:
        return [line.strip() for line in f if pattern in line]


def type_minute_away_and_back(session, clock, standin, texts, log_path):
    """The minute field cleared in the dialog lets go at once; typed anew, it is held
    again for the new time. Returns the new texts."""
    open_dialog(session)
    click(session, HOUR_FIELD)
    session.xdotool("key", "Tab", "ctrl+a", "BackSpace")
    typed = time.time()
    check(Standin.wait(lambda: not standin.held(), RELEASED_WITHIN + 1),
          "the minute typed away: let go")
    released = max(t for t, line in standin.lines if line.split(" ")[0] == "release")
    print(f"measured: let go {released - typed:.3f} s after the key")
    check(released - typed <= RELEASED_WITHIN, f"within {RELEASED_WITHIN} s of the key")
    minute = "45" if texts[1] != "45" else "46"
    session.xdotool("type", minute)
    new = (texts[0], minute, texts[2])
    check(Standin.wait(lambda: [h[2] for h in standin.held().values()] == [reason_for(new)], 5),
          f"typed anew: held again for the new time ({standin.held()})")
    return new


def scenario(case, program, melody, service):
    def run(session, recorder, tmp):
        log_path = os.path.join(tmp, "program.log")
        # Hours ahead: the night, not the minute before the alarm.
        home, music, alarm = alarm_in_files(tmp, melody, "утро.mp3", 3 * 3600)
        texts = clock_texts(alarm)
        reason = reason_for(texts)

        if case in ("portal", "gnome", "power_management", "portal_without_inhibit"):
            standins = {}
            if case == "portal":
                standins["portal"] = Standin(session, service, "portal")
            if case == "portal_without_inhibit":
                standins["portal"] = Standin(session, service, "portal", "--without-inhibit")
            if case != "power_management":
                standins["gnome"] = Standin(session, service, "gnome")
            standins["pm"] = Standin(session, service, "pm")
            holder = standins[{"portal": "portal", "power_management": "pm"}.get(case, "gnome")]
            app, clock = launch(session, program, home, log_path)
            check(wait_holding(holder), f"the clock asks the {holder.kind} service")
            time.sleep(1.0)  # a second inhibition would come by now
            _, app_id, _ = check_holds(holder, reason, None if holder.kind == "pm" else SUSPEND,
                                       "an alarm set")
            if holder.kind == "gnome":
                check(app_id == "org.example.Zvontik", f"it names the program's desktop entry ({app_id})")
            check_none([s for s in standins.values() if s is not holder], "an alarm set")
            check(len(holder.asked()) == 1, f"asked once, not once a tick ({holder.asked()})")
            texts = type_minute_away_and_back(session, clock, holder, texts, log_path)
            check_none([s for s in standins.values() if s is not holder], "typed anew")
            check(not session.windows_named("Звонтик"), "no box")
            session.xdotool("key", "Escape")  # the dialog
            end_with_escape(session, clock, app)
            check(Standin.wait(lambda: not holder.held(), 5), "the program's end lets go")

        elif case == "first_values":
            write_time_files(music, ("12", "0", "0"))
            standins = [Standin(session, service, kind) for kind in ("portal", "gnome", "pm")]
            app, clock = launch(session, program, home, log_path)
            check_ticking(session, clock, app)
            time.sleep(1.0)
            check(not any(s.asked() for s in standins),
                  f"the first values are no alarm: nothing is asked ({[s.asked() for s in standins]})")
            # Confirmed unchanged, they ring at noon: now it is an alarm.
            open_dialog(session)
            click(session, DONE_BUTTON)
            check(Standin.wait(lambda: not session.windows_named("Побудка"), 5), "Готово!!! hides the dialog")
            check(read_text(os.path.join(music, "01.txt")) == "00", "the first values are confirmed")
            check(wait_holding(standins[0], timeout=5), "confirmed, they are held off for")
            time.sleep(0.5)
            check_holds(standins[0], "Будильник на 12:00:00", SUSPEND, "the first values confirmed")
            check_none(standins[1:], "the first values confirmed")
            end_with_escape(session, clock, app)

        elif case == "restarted":
            portal = Standin(session, service, "portal")
            gnome = Standin(session, service, "gnome")
            app, clock = launch(session, program, home, log_path)
            check(wait_holding(portal), "the portal holds it")
            check_holds(portal, reason, SUSPEND, "at start")
            check_none([gnome], "at start")
            # Its service ends: the session manager is asked instead.
            portal.kill()
            check(wait_holding(gnome), "the portal gone: the session manager is asked")
            check_holds(gnome, reason, SUSPEND, "the portal gone")
            # Back, it isn't asked while the other one holds: never two.
            portal = Standin(session, service, "portal")
            time.sleep(1.5)
            check(not portal.asked(), f"the portal back: nothing more is asked of it ({portal.asked()})")
            check(len(gnome.held()) == 1, "and the session manager still holds one")
            # The session manager restarted: asked again, the portal first.
            gnome.kill()
            gnome = Standin(session, service, "gnome")
            check(wait_holding(portal), "the session manager gone: the portal is asked again")
            check_holds(portal, reason, SUSPEND, "after the restarts")
            time.sleep(1.0)
            check_none([gnome], "after the restarts")
            check(app.poll() is None and not session.windows_named("Звонтик"), "the clock runs on, no box")
            end_with_escape(session, clock, app)

        elif case == "restarted_alone":
            pm = Standin(session, service, "pm")
            app, clock = launch(session, program, home, log_path)
            check(wait_holding(pm), "the power management holds it")
            pm.kill()
            time.sleep(0.5)
            pm = Standin(session, service, "pm")
            check(wait_holding(pm), "restarted, it is asked again")
            time.sleep(1.0)
            check_holds(pm, reason, None, "restarted")
            end_with_escape(session, clock, app)

        elif case == "none":
            app, clock = launch(session, program, home, log_path)
            said = "no desktop service holds off idle sleep"
            check(Standin.wait(lambda: program_lines(log_path, said), HELD_WITHIN),
                  "its error output says that no service holds off idle sleep")
            check_ticking(session, clock, app)
            check(not session.windows_named("Звонтик"), "no box")
            # Typed away and back: the services are asked again, and it isn't said again.
            open_dialog(session)
            click(session, HOUR_FIELD)
            session.xdotool("key", "Tab", "ctrl+a", "BackSpace")
            session.xdotool("type", "45")
            time.sleep(1.0)
            lines = program_lines(log_path, said)
            check(len(lines) == 1, f"said once ({lines})")
            check(not session.windows_named("Звонтик"), "still no box")
            # A service that comes later is asked.
            gnome = Standin(session, service, "gnome")
            check(wait_holding(gnome), "a service started later is asked")
            check_holds(gnome, reason_for((texts[0], "45", texts[2])), SUSPEND, "later")
            session.xdotool("key", "Escape")
            end_with_escape(session, clock, app)

        elif case == "real_portal":
            need("/usr/libexec/xdg-desktop-portal")
            portals = os.path.join(tmp, "portals")
            os.makedirs(portals)
            with open(os.path.join(portals, "zvontiktest.portal"), "w") as f:
                f.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.zvontiktest\n"
                        "Interfaces=org.freedesktop.impl.portal.Inhibit;\nUseIn=zvontiktest\n")
            env = session.env(XDG_DESKTOP_PORTAL_DIR=portals, XDG_CURRENT_DESKTOP="zvontiktest")
            backend = Standin(session, service, "backend", env=env)
            portal_log = open(os.path.join(tmp, "portal.log"), "w")
            portal = subprocess.Popen(["/usr/libexec/xdg-desktop-portal", "--replace"], env=env,
                                      stdout=portal_log, stderr=subprocess.STDOUT)
            session.procs.append(portal)
            owned = Standin.wait(lambda: subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.freedesktop.portal.Desktop"], env=session.env(),
                capture_output=True, text=True).stdout.strip().endswith("true"), 20)
            check(owned, "the real xdg-desktop-portal runs on the session's bus")
            gnome = Standin(session, service, "gnome")
            app, clock = launch(session, program, home, log_path)
            check(wait_holding(backend), "the portal hands the inhibition to its backend")
            time.sleep(1.0)
            check_holds(backend, reason, SUSPEND, "through the real portal")
            check_none([gnome], "through the real portal")
            type_minute_away_and_back(session, clock, backend, texts, log_path)
            session.xdotool("key", "Escape")
            end_with_escape(session, clock, app)
            check(Standin.wait(lambda: not backend.held(), 5), "the program's end lets go")
        else:
            raise SystemExit(f"no case {case}")

    return run


if __name__ == "__main__":
    case, program, melody, service = sys.argv[1:5]
    sys.exit(run_scenario(scenario(case, os.path.abspath(program), os.path.abspath(melody),
                                   os.path.abspath(service))))
