"""What each value is: the status arrays of computed results and result files against a
reference of the programs' search rules written here, their CF flags in pandas and
xarray, coordinates that join as float64, and sites given twice."""
import math

import numpy
import pytest

import gstcalc

SML = float(numpy.float32(1.0e-6))
VALUE, MARKER, STARS, LOWER_BOUND, NOT_WRITTEN, NO_SITE = 0, 1, 2, 3, 4, 5


def f32(x):
    return float(numpy.float32(x))


def reference_levels(cumg, tmax, per):
    """DREVOK's rule: a curve is searched when it starts more than SML above TMAX/PER; it
    crosses when a later row comes within SML of the stored threshold, else the search
    ends at the last row. (B, BL, BR) as status codes."""
    cumg = [f32(c) for c in cumg]
    q = f32(tmax) / f32(per)
    chpr = f32(q)
    c1 = f32(cumg[0] - q)
    root = math.sqrt(cumg[0])
    searched = (cumg[0] - q > SML, c1 - root > SML, f32(root) + c1 > SML)
    out = []
    for shift, s in zip((0, -1, 1), searched):
        if not s:
            out.append(MARKER)
            continue
        crossed = any(f32(math.sqrt(c) * shift + c - chpr) <= SML for c in cumg[1:])
        out.append(VALUE if crossed else LOWER_BOUND)
    return tuple(out)


def reference_period(gi, ball):
    """FANLIR's rule: a line when some class value lies SML or more above BALL."""
    return VALUE if any(f32(g) - f32(ball) >= SML for g in gi) else NOT_WRITTEN


FALLING = [100.0, 50.0, 20.0, 5.0, 1.0]
# (name, CUMG, TMAX, PER, statuses of B, BL, BR), GMIN 10, DI 2.5.
LEVEL_CASES = [
    ("three crossings", FALLING, 30.0, 3.0, (VALUE, VALUE, VALUE)),
    ("three markers", FALLING, 300.0, 1.0, (MARKER, MARKER, MARKER)),
    ("threshold below the last count", FALLING, 1.0, 2.0, (LOWER_BOUND, VALUE, LOWER_BOUND)),
    ("PER above TMAX, last count 4", [100.0, 50.0, 20.0, 5.0, 4.0], 100.0, 200.0, (LOWER_BOUND,) * 3),
    ("curve below not searched", FALLING, 95.0, 1.0, (VALUE, MARKER, VALUE)),
    ("one row, only the curve above searched", [100.0], 105.0, 1.0, (MARKER, MARKER, LOWER_BOUND)),
    ("last row within SML above", [10.5, 10.0 + 2.0 ** -20], 30.0, 3.0, (VALUE, MARKER, LOWER_BOUND)),
    ("last row just beyond SML above", [10.5, 10.0 + 2.0 ** -19], 30.0, 3.0, (LOWER_BOUND, MARKER, LOWER_BOUND)),
]


@pytest.mark.parametrize("name, cumg, tmax, per, expected", LEVEL_CASES, ids=[c[0] for c in LEVEL_CASES])
def test_level_kinds_of_crafted_blocks(name, cumg, tmax, per, expected):
    assert reference_levels(cumg, tmax, per) == expected
    lv = gstcalc.block_levels(cumg, 10.0, 2.5, tmax, per)
    assert tuple(int(lv.status(c)[0]) for c in ("B", "BL", "BR")) == expected
    for c, kind in zip(("B", "BL", "BR"), expected):
        assert lv.status(c).dtype == numpy.uint8 and lv.missing(c)[0] == (kind == MARKER)
        if kind == LOWER_BOUND:  # the last row's position
            assert lv[c][0] == numpy.float32((len(cumg) - 0.5) * 2.5 + 10.0)
    assert lv.status("AF").tolist() == [VALUE]


def random_table(rng, blocks):
    rows = rng.integers(1, 9, blocks)
    cumg, gi = [], []
    for n in rows:  # whole counts falling strictly: no flat pair, no fault
        cumg.extend(sorted(rng.choice(numpy.arange(1, 400), n, replace=False).tolist(), reverse=True))
        gi.extend(numpy.cumsum(rng.uniform(0.1, 1.0, n)).tolist())
    cumg, gi = numpy.array(cumg, numpy.float32), numpy.array(gi, numpy.float32)
    return gstcalc.Table(af=numpy.arange(blocks) * 0.25, al=numpy.zeros(blocks), rows=rows, gi=gi, nonc=cumg,
                         cumg=cumg, gmin=10.0, di=2.5)


def test_random_blocks_as_the_reference():
    rng = numpy.random.default_rng(37)
    t = random_table(rng, 600)
    pers = [0.2, 1.0, 20.0, 150.0, 800.0]
    lv = gstcalc.return_levels(t, 100.0, pers)
    pr = gstcalc.return_periods(t, 100.0, [2.0, 6.0, 9.0])
    seen = set()
    for i in range(len(t)):
        block = t[i]
        for k, per in enumerate(pers):
            want = reference_levels(block["cumg"], 100.0, per)
            assert tuple(int(lv.status(c)[i, k]) for c in ("B", "BL", "BR")) == want, (i, per)
            seen.update((c, w) for c, w in enumerate(want))
        for k, ball in enumerate(pr.ball):
            assert int(pr.status("T")[i, k]) == reference_period(block["gi"], ball), (i, ball)
    assert seen == {(c, w) for c in range(3) for w in (VALUE, MARKER, LOWER_BOUND)}
    assert {VALUE, NOT_WRITTEN} <= set(numpy.unique(pr.status("T")).tolist())
    # split() keeps each value's statuses.
    assert lv.split()[4].status("B").tolist() == lv.status("B")[:, 4].tolist()


def test_flags_name_every_status_taken():
    assert gstcalc.STATUS == {0: "value", 1: "no_crossing_searched", 2: "value_too_large", 3: "lower_bound",
                              4: "not_written", 5: "no_site"}
    xarray = pytest.importorskip("xarray")
    t = random_table(numpy.random.default_rng(5), 40)
    for result in (gstcalc.return_levels(t, 100.0, 500.0), gstcalc.return_periods(t, 100.0, 6.0)):
        for layout in (None, "site"):
            ds = result.to_xarray(layout=layout)
            assert isinstance(ds, xarray.Dataset)
            for name in result.names[2:]:
                status = ds[f"{name}_status"]
                values, meanings = status.attrs["flag_values"].tolist(), status.attrs["flag_meanings"].split()
                assert 0 in values and len(values) == len(meanings)
                assert meanings == [gstcalc.STATUS[v] for v in values]
                assert set(numpy.unique(status.values).tolist()) <= set(values)
                assert ds[name].attrs["ancillary_variables"] == f"{name}_status"


def test_block_without_a_line_is_not_written_in_xarray():
    pytest.importorskip("xarray")
    # Four sites on a 2 x 3 grid (two cells empty); the site at (47.0, 8.5) has no class at BALL.
    gi = [1.0, 2.0, 3.0, 1.0, 2.0, 9.0, 1.0, 2.0, 9.0, 1.0, 9.0]
    cumg = [9.0, 4.0, 1.0, 9.0, 4.0, 1.0, 9.0, 4.0, 1.0, 9.0, 1.0]
    t = gstcalc.Table(af=[47.0, 47.0, 47.25, 47.25], al=[8.5, 8.75, 8.5, 9.0], rows=[3, 3, 3, 2], gi=gi, nonc=cumg,
                      cumg=cumg, gmin=0.0, di=1.0, line=[10, 20, 30, 40])
    pr = gstcalc.return_periods(t, 100.0, 5.0)
    assert pr.status("T").tolist() == [NOT_WRITTEN, VALUE, VALUE, VALUE] and pr.no_line.tolist()[0]
    grid = pr.to_xarray()
    assert grid["T_status"].dims == ("lat", "lon")
    assert grid["T_status"].sel(lat=47.0, lon=8.5).item() == NOT_WRITTEN
    assert numpy.isnan(grid["T"].sel(lat=47.0, lon=8.5).item())
    assert grid["T_status"].sel(lat=47.0, lon=9.0).item() == NO_SITE
    assert grid["T_status"].sel(lat=47.25, lon=9.0).item() == VALUE
    sites = pr.to_xarray(layout="site")
    assert sites["T_status"].values.tolist() == [NOT_WRITTEN, VALUE, VALUE, VALUE]
    assert "no_site" not in sites["T_status"].attrs["flag_meanings"]


def test_result_file_status_and_what_it_cannot_tell(scratch):
    (scratch / "R.RES").write_bytes(b"    47.2500    8.5000    5.0500  ********    1.0000\r\n"
                                    b"    47.5000    8.5000    1.0000    1.0000    7.2500\r\n")
    r = gstcalc.read_result("R.RES")
    assert [r.status(c).tolist() for c in ("B", "BL", "BR")] == [[VALUE, MARKER], [STARS, MARKER], [MARKER, VALUE]]
    ds = r.to_xarray(layout="site")
    assert "lower bound" in ds["B_status"].attrs["comment"] and "cannot tell" in ds.attrs["status_note"]


def test_coordinates_join_as_float64(scratch):
    pandas = pytest.importorskip("pandas")
    xarray = pytest.importorskip("xarray")
    (scratch / "R.RES").write_bytes(b"    46.4750    7.1000    5.0500    4.7720    5.2280\r\n"
                                    b"    46.4750    7.1500    5.0500    4.7720    5.2280\r\n"
                                    b"    46.5000    7.1000    5.0500    4.7720    5.2280\r\n"
                                    b"    46.5000    7.1500    5.0500    4.7720    5.2280\r\n")
    r = gstcalc.read_result("R.RES")
    df = r.to_pandas()
    assert df["AF"].dtype == numpy.float64 and df["AF"].tolist() == [46.475, 46.475, 46.5, 46.5]
    assert df["AL"].tolist() == [7.1, 7.15, 7.1, 7.15]
    stations = pandas.DataFrame({"AF": [46.475, 46.5], "AL": [7.15, 7.1], "name": ["x", "y"]})
    assert len(df.merge(stations, on=["AF", "AL"])) == 2
    assert r.as_dict()["AF"].dtype == numpy.float64 and r.af.dtype == numpy.float32  # the column itself as stored
    assert r.to_xarray()["B"].sel(lat=46.475, lon=7.15).item() == numpy.float32(5.05)
    sites = r.to_xarray(layout="site")
    assert isinstance(sites, xarray.Dataset) and sites["lat"].values.tolist() == [46.475, 46.475, 46.5, 46.5]
    # A table's headers as computed results and blocks hand them out.
    t = gstcalc.Table(af=[46.475], al=[-13.3], rows=[1], gi=[1.0], nonc=[5.0], cumg=[5.0], gmin=0.0, di=1.0)
    assert gstcalc.return_levels(t, 1.0, 1.0).to_pandas()["AF"].tolist() == [46.475]
    assert (t[0]["af"], t[0]["al"]) == (46.475, -13.3)


def test_a_site_given_twice_is_refused(scratch):
    pytest.importorskip("xarray")
    lines = [b"    46.0000    7.0000    5.0000    4.0000    6.0000\r\n",
             b"    46.0000    7.2500    5.0000    4.0000    6.0000\r\n",
             b"    46.2500    7.0000    5.0000    4.0000    6.0000\r\n",
             b"    46.2500    7.2500    5.0000    4.0000    6.0000\r\n"]
    (scratch / "G.RES").write_bytes(b"".join(lines + [lines[2], lines[1]]))  # the sites of lines 3 and 2 again
    r = gstcalc.read_result("G.RES")
    with pytest.raises(ValueError, match=r"G\.RES: line 3 and line 5 give the same site \(AF 46\.2500, AL 7\.0000\)"):
        r.to_xarray()
    with pytest.raises(ValueError, match="line 3 and line 5"):
        r.to_xarray(layout="grid")
    sites = r.to_xarray(layout="site")
    assert sites.sizes["site"] == 6 and sites["line"].values.tolist() == [1, 2, 3, 4, 5, 6]
    # Computed results name the lines of the blocks; -0 is the site of +0.
    t = gstcalc.Table(af=[1.0, 2.0, 1.0], al=[0.0, 0.0, -0.0], rows=[1, 1, 1], gi=[1.0] * 3, nonc=[5.0] * 3,
                      cumg=[5.0] * 3, gmin=0.0, di=1.0, line=[7, 9, 11])
    with pytest.raises(ValueError, match="the blocks of line 7 and line 11 give the same site"):
        gstcalc.return_levels(t, 1.0, [1.0, 2.0]).to_xarray()
    assert gstcalc.return_levels(t, 1.0, [1.0, 2.0]).to_xarray(layout="site")["B"].dims == ("site", "per")


def test_layouts_by_name(scratch):
    pytest.importorskip("xarray")
    (scratch / "S.RES").write_bytes(b"    46.0000    7.0000    5.0000    4.0000    6.0000\r\n"
                                    b"    46.3000    7.9100    5.0000    4.0000    6.0000\r\n"
                                    b"    46.7700    7.1300    5.0000    4.0000    6.0000\r\n")
    r = gstcalc.read_result("S.RES")
    assert r.to_xarray()["B"].dims == ("site",)
    with pytest.raises(ValueError, match="no regular grid"):
        r.to_xarray(layout="grid")
    with pytest.raises(ValueError, match="layout must be"):
        r.to_xarray(layout="sites")
