"""to_xarray: sites on a grid as gst-plot's NetCDF export lays them out (coordinates,
values, attributes and CRS compared value for value with the export read back), scattered
sites along `site`, several parameters as a dimension of their own."""
import os
import subprocess
import sys

import numpy
import pytest

import gstcalc
from conftest import EXAMPLES, SOURCE_DIR

xarray = pytest.importorskip("xarray")


def grid_result(directory, n=12):
    path = directory / "GRID.RES"
    subprocess.run([sys.executable, SOURCE_DIR / "tests" / "plot" / "make_grid_result.py", str(n), path], check=True)
    return path


def same_attrs(a, b):
    """Attribute dictionaries equal, arrays (flag_values) compared element by element."""
    return a.keys() == b.keys() and all(numpy.array_equal(numpy.asarray(a[k]), numpy.asarray(b[k])) and
                                        numpy.asarray(a[k]).dtype.kind == numpy.asarray(b[k]).dtype.kind for k in a)


def bits(a):
    return numpy.asarray(a, dtype=numpy.float32).view(numpy.uint32).tolist()


@pytest.mark.parametrize("crs, swap", [("EPSG:4326", False), ("EPSG:4326", True),
                                       ("+proj=utm +zone=33 +datum=WGS84 +units=km", False)])
def test_grid_as_the_netcdf_export(tmp_path, crs, swap):
    if "GST_PLOT" not in os.environ:
        pytest.skip("gst-plot is built without its geodata module")
    path = grid_result(tmp_path)
    data = bytearray(path.read_bytes())
    data[53 * 5 + 23:53 * 5 + 31] = b"********"  # a field of asterisks (B, line 6): no value in its cell
    path.write_bytes(data)
    out = tmp_path / "grid.nc"
    subprocess.run([os.environ["GST_PLOT"], "export", path, out, "--crs", crs] + (["--swap"] if swap else []),
                   check=True, capture_output=True)
    ds = gstcalc.read_result(path).to_xarray(crs=crs, swap=swap)
    with xarray.open_dataset(out) as expected:
        assert set(ds.variables) == set(expected.variables) and ds.dims == expected.dims
        for name in expected.variables:
            e, d = expected[name], ds[name]
            assert d.dims == e.dims and same_attrs(d.attrs, e.attrs), name
            if e.dtype.kind in "fu":
                assert d.dtype == e.dtype and numpy.array_equal(d.values, e.values, equal_nan=True), name
        # The history says what made each: the export's command line, or gstcalc; the
        # export also says what a result file alone cannot tell.
        assert "status_note" in expected.attrs
        for k, v in expected.attrs.items():
            if k != "history":
                assert ds.attrs[k] == v, k
        assert "gstcalc" in ds.attrs["history"] and "gstcalc" in expected.attrs["history"]
    assert (ds["B_status"].values == 2).sum() == 1
    assert numpy.isnan(ds["B"].values).sum() >= 1


def test_scattered_sites_along_site():
    r = gstcalc.read_result(EXAMPLES / "expected" / "LEVELS.RES")
    ds = r.to_xarray()
    assert ds["B"].dims == ("site",) and ds.sizes["site"] == r.size
    assert ds["lat"].dtype == numpy.float64 and bits(ds["lat"]) == bits(r.af) and bits(ds["lon"]) == bits(r.al)
    assert ds["line"].values.tolist() == list(range(1, 10))
    assert numpy.isnan(ds["B"].values[4]) and ds.attrs["program"] == "drevok" and ds["lat"].attrs["units"] == "degrees_north"


def test_several_parameters_as_a_dimension():
    t = gstcalc.read_table(EXAMPLES / "data" / "NORTH.GST")
    pers = [10.0, 50.0, 100.0, 500.0]
    lv = gstcalc.return_levels(t, 100.0, pers)
    ds = lv.to_xarray()
    assert ds["B"].dims[-1] == "per" and ds["per"].values.tolist() == pers
    for k, one in enumerate(lv.split()):
        by_site = ds["B"].isel(per=k).values[numpy.isfinite(ds["B"].isel(per=k).values)]
        assert sorted(bits(by_site)) == sorted(bits(one.B[~one.B_marker]))
