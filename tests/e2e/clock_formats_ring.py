#!/usr/bin/env python3
"""The alarm rings on its second whatever time format the clock shows: a 12-hour one
("05:43:30 PM"), one with dots ("17.43.30") and one whose hour has no leading zero
("5:43:30"), with the hour typed with its zero as the dialog asks; the clock runs where
it is six in the morning, so the hour has one digit whenever the test runs.

Usage: clock_formats_ring.py PROGRAM MELODY.mp3 twelve-hour|dots|unpadded-hour
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (alarm_in_files, check, end_with_escape, launch,  # noqa: E402
                      rings_on_the_second, run_scenario, write_time_files)

ALLOWED_ONSET = 0.12

# The locale's source, its time format as strftime() writes it, and how the hour is typed.
VARIANTS = {
    "twelve-hour": ("en_US", None, "%I:%M:%S %p", lambda hour: hour),
    "dots": ("fi_FI", None, "%H.%M.%S", lambda hour: hour),
    # With its zero, as the dialog's hint asks: "06" where the clock shows "6:40:19".
    "unpadded-hour": ("en_US", "%k:%M:%S", "%k:%M:%S", lambda hour: hour),
}
# The clock runs in a zone where it is six in the morning now, so the hour has one digit
# and the 12-hour clock shows AM, whenever the test runs.
LOCAL_HOUR = 6


# A locale of the test's own that takes everything from `source` but its time, which it
# writes with `time_format`.
OWN_TIME = """LC_TIME
abday "Sun";"Mon";"Tue";"Wed";"Thu";"Fri";"Sat"
day "Sunday";"Monday";"Tuesday";"Wednesday";"Thursday";"Friday";"Saturday"
abmon "Jan";"Feb";"Mar";"Apr";"May";"Jun";"Jul";"Aug";"Sep";"Oct";"Nov";"Dec"
mon "January";"February";"March";"April";"May";"June";"July";"August";"September";\
"October";"November";"December"
d_t_fmt "%a %d %b %Y {time_format}"
d_fmt "%m/%d/%Y"
t_fmt "{time_format}"
am_pm "AM";"PM"
t_fmt_ampm "%I:%M:%S %p"
END LC_TIME
"""
OTHER_CATEGORIES = ("CTYPE", "COLLATE", "MONETARY", "NUMERIC", "MESSAGES", "PAPER", "NAME",
                    "ADDRESS", "TELEPHONE", "MEASUREMENT", "IDENTIFICATION")


def make_locale(tmp, source, time_format):
    """Compiles the locale into the test's own folder; returns LOCPATH."""
    locales = os.path.join(tmp, "locales")
    os.makedirs(locales)
    if time_format:
        text = OWN_TIME.format(time_format=time_format) + "".join(
            f'LC_{c}\ncopy "{source}"\nEND LC_{c}\n' for c in OTHER_CATEGORIES)
        source = os.path.join(tmp, "custom_locale")
        with open(source, "w") as f:
            f.write(text)
    built = subprocess.run(["localedef", "-i", source, "-f", "UTF-8",
                            os.path.join(locales, "zz_ZZ.UTF-8")],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(os.path.isdir(os.path.join(locales, "zz_ZZ.UTF-8")),
          f"localedef built the locale (exit {built.returncode})")
    return locales


def local_time_env(session, tmp, source, time_format, hour):
    """The session's environment with the test's own locale (as make_locale builds it) and
    a zone in which it is `hour` o'clock now, and that zone's offset from UTC in hours."""
    offset = (hour - time.gmtime().tm_hour) % 24
    offset = offset - 24 if offset > 12 else offset
    # POSIX counts a zone's offset westwards.
    env = session.env(LANG="C.UTF-8", LC_TIME="zz_ZZ.UTF-8", LOCPATH=make_locale(tmp, source, time_format),
                      TZ=f"ZZZ{-offset:+d}")
    env.pop("LC_ALL", None)
    return env, offset


def scenario(program, melody, variant):
    source, time_format, shown, typed_hour = VARIANTS[variant]

    def run(session, recorder, tmp):
        env, offset = local_time_env(session, tmp, source, time_format, LOCAL_HOUR)

        def local(moment):
            return time.gmtime(moment + offset * 3600)

        # What the clock will show: the locale as the program reads it.
        probe = subprocess.run(["date", "+%X"], env=env, capture_output=True, text=True)
        expected = time.strftime(shown, local(time.time())).strip()
        check(probe.stdout.strip() == expected,
              f"the locale's clock reads {probe.stdout.strip()!r} ({expected!r} expected)")

        home, music, alarm = alarm_in_files(tmp, melody, "Утро.mp3", 5)
        hour, minute, second = time.strftime("%H:%M:%S", local(alarm)).split(":")
        write_time_files(music, [typed_hour(hour), minute, second])

        app, window = launch(session, program, home, os.path.join(tmp, "program.log"), env=env)
        rings_on_the_second(session, recorder, app, alarm, ALLOWED_ONSET)
        end_with_escape(session, window, app)

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                                   sys.argv[3])))
