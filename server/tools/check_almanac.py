#!/usr/bin/python3
# Measures the server's almanac against independent computations (dev aid):
# solar terms against IAU 2006/2000A apparent positions of the Sun from ERFA's
# Earth ephemeris, new moons against PyEphem. Needs Debian's python3-erfa,
# python3-ephem and python3-numpy.
#   cmake --build <build> --target almanac_dump
#   server/tools/check_almanac.py <build>/bin/almanac_dump
import subprocess, sys
import numpy as np, erfa, ephem


def apparent_sun_longitude(jd_tt):
    d1, d2 = 2400000.5, jd_tt - 2400000.5
    pvh, pvb = erfa.epv00(d1, d2)
    p = -pvh[0]                                   # the Sun from the Earth, au
    r = np.linalg.norm(p)
    v = pvb[1] / erfa.DC                          # the Earth's velocity / c
    u = erfa.ab(p / r, v, r, np.sqrt(1 - v @ v))  # aberration
    x = erfa.pnm06a(d1, d2) @ u                   # true equator and equinox
    eps = erfa.obl06(d1, d2) + erfa.nut06a(d1, d2)[1]
    return np.degrees(np.arctan2(x[1] * np.cos(eps) + x[2] * np.sin(eps), x[0])) % 360


def main(dump):
    terms, moons = [], []
    for line in subprocess.run([dump], capture_output=True, text=True, check=True).stdout.splitlines():
        fields = line.split()
        if fields[0] == 'term':
            terms.append((int(fields[1]), int(fields[2]), float(fields[3]), float(fields[4])))
        else:
            moons.append((int(fields[1]), float(fields[2]), float(fields[3])))

    errors = []
    for year, index, ut, tt in terms:
        target = (285 + 15 * index) % 360
        ahead = ((apparent_sun_longitude(tt) - target + 180) % 360 - 180) * 3600  # arcsec past the term
        errors.append(-ahead / (0.98565 * 3600) * 86400)                           # seconds early (-) / late (+)
    e = np.array(errors)
    print('solar terms (TT), computed - reference: max |%.1f| s, rms %.1f s over %d terms'
          % (abs(e).max(), np.sqrt((e ** 2).mean()), len(e)))

    errors = []
    for k, ut, tt in moons:
        ref = ephem.next_new_moon(ephem.Date(ut - 2415020.0 - 2))
        ref_tt = float(ref) + 2415020.0 + ephem.delta_t(ref) / 86400
        errors.append((tt - ref_tt) * 86400)
    e = np.array(errors)
    print('new moons (TT), computed - PyEphem: max |%.1f| s, rms %.1f s over %d new moons'
          % (abs(e).max(), np.sqrt((e ** 2).mean()), len(e)))


if __name__ == '__main__':
    import warnings
    warnings.simplefilter('ignore')  # ERFA warns about dates just outside 1900-2100
    main(sys.argv[1])
