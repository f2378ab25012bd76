"""gstcalc's results as pandas and xarray objects; pandas and xarray are imported only
when one of these is called."""
import os

import numpy

# What the values mean, per program: the parameter besides TMAX, and what an entry that
# holds no value (NaN in the copies) stands for.
_SECOND = {"drevok": "per", "fanlir": "ball"}
_MISSING = {
    "drevok": "NaN: the marker 1.0 (the curve was not searched) or a field of asterisks",
    "fanlir": "NaN: a block without a line or a field of asterisks",
}


def attributes(columns):
    """What the columns' values are, as pandas' DataFrame.attrs and xarray's attrs take it."""
    program = columns.program
    attrs = {"program": program, "missing": _MISSING[program]}
    if hasattr(columns, "tmax"):
        second = getattr(columns, _SECOND[program])
        attrs["tmax"] = float(columns.tmax)
        attrs[_SECOND[program]] = second.tolist() if isinstance(second, numpy.ndarray) else float(second)
        attrs["line"] = "the line of the table file that completed the block (0: none)"
    else:
        attrs["path"] = columns.path
        attrs["line"] = "the line of the result file"
    return attrs


def to_pandas(columns):
    """A DataFrame: line, AF, AL and the value columns, NaN where no value; for several
    values of the parameter, one row per block and value, with a column for the value."""
    import pandas

    data = columns.as_dict()
    values = {name: v for name, v in data.items() if name not in ("AF", "AL")}
    frame = {"line": columns.line, "AF": data["AF"], "AL": data["AL"]}
    if next(iter(values.values())).ndim == 2:
        name = _SECOND[columns.program]
        second = getattr(columns, name)
        m = len(second)
        frame = {k: numpy.repeat(v, m) for k, v in frame.items()}
        frame[name] = numpy.tile(second, len(columns.line))
        frame.update({k: v.reshape(-1) for k, v in values.items()})
    else:
        frame.update(values)
    df = pandas.DataFrame(frame)
    df.attrs.update(attributes(columns))
    return df


# The NetCDF export's layout (gst-plot export FILE.nc), built here in one place: the
# names and CF attributes of the coordinates, the grid mapping variable and the global
# attributes. A dataset of sites on a grid takes all of it.
_CONVENTIONS = {"Conventions": "CF-1.8"}
_GRID_MAPPING = "crs"
# What a value column holds (CF long_name), and the flags of its status variable, as the
# NetCDF export writes them.
_LONG_NAME = {"B": "return level", "BL": "return level, counts less one standard deviation",
              "BR": "return level, counts plus one standard deviation", "T": "return period"}
_FLAG_MEANINGS = "value_or_no_site no_crossing_searched value_too_large"
_COMPUTES = {"drevok": "return levels", "fanlir": "return periods"}


def _notes(columns):
    """The global attributes the export writes: title, history and source."""
    import os
    from . import __version__
    name = os.path.basename(columns.path) if hasattr(columns, "path") else ""
    program = columns.program
    return {"title": f"{_COMPUTES[program]} of {name}" if name else _COMPUTES[program],
            "history": f"gstcalc.to_xarray (gstcalc {__version__})",
            "source": f"{program} result file {name}" if name else f"gstcalc {program}"}


def _status(columns, name):
    """Per entry of a column: 0 a value, 1 the program's marker, 2 a field of asterisks."""
    status = numpy.zeros(len(columns.line), dtype=numpy.uint8)
    marker, stars = getattr(columns, "marker", None), getattr(columns, "stars", None)
    if marker is not None and name in marker:
        status[numpy.asarray(marker[name], dtype=bool)] = 1
    if stars is not None and name in stars:
        status[numpy.asarray(stars[name], dtype=bool)] = 2
    return status


def _coordinate_names(geographic):
    """(y, x) dimension names: lat/lon for a geographic CRS, y/x for a projected one."""
    return ("lat", "lon") if geographic else ("y", "x")


def _coordinate_attributes(geographic, is_x, units="m"):
    if geographic:
        name = "longitude" if is_x else "latitude"
        return {"standard_name": name, "long_name": name, "units": "degrees_east" if is_x else "degrees_north",
                "axis": "X" if is_x else "Y"}
    # No axis for projected coordinates: GDAL takes an x with axis X for longitude.
    axis = "x" if is_x else "y"
    return {"standard_name": f"projection_{axis}_coordinate", "long_name": f"{axis} coordinate of projection", "units": units}


def _netcdf_wkt(wkt):
    """The WKT as GDAL's netCDF writer stores it: without the authorities of the
    spheroid, the prime meridian and the datum."""
    import re

    authority = r',AUTHORITY\["[^"]*","[^"]*"\]'
    wkt = re.sub(r'((?:SPHEROID|PRIMEM)\["[^"]*",[^\[\]]*)' + authority + r'\]', r"\1]", wkt)
    return re.sub(r'(DATUM\["[^"]*",SPHEROID\[[^\[\]]*\])' + authority + r'\]', r"\1]", wkt)


def _linear_units(srs):
    """A projected CRS's unit as CF's units attribute names it, as the export does."""
    metres = srs.GetLinearUnits()
    return "m" if metres == 1.0 else "km" if metres == 1000.0 else (srs.GetLinearUnitsName() or "m")


def _projected_grid_mapping(srs):
    """(name, attributes) of the grid mapping variable GDAL's netCDF writer makes for a
    projected CRS, as in the export: read back from a one-cell file written the same way."""
    import tempfile
    import xarray
    from osgeo import gdal

    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "crs.nc")
        ds = gdal.GetDriverByName("netCDF").CreateMultiDimensional(path, options=["FORMAT=NC4"])
        root = ds.GetRootGroup()
        y = root.CreateDimension("y", gdal.DIM_TYPE_HORIZONTAL_Y, "NORTH", 1)
        x = root.CreateDimension("x", gdal.DIM_TYPE_HORIZONTAL_X, "EAST", 1)
        v = root.CreateMDArray("v", [y, x], gdal.ExtendedDataType.Create(gdal.GDT_Float32))
        v.SetSpatialRef(srs)
        del v, x, y, root, ds
        with xarray.open_dataset(path, decode_coords=False) as back:
            name = back["v"].attrs["grid_mapping"]
            return name, dict(back[name].attrs)


def _crs(text):
    """(whether the CRS is geographic, the grid mapping variable's name and attributes as
    the export's GDAL writes them, the projected unit), through GDAL's Python binding
    (Debian: python3-gdal). Without it only the default EPSG:4326 is known, and its
    variable names no WKT."""
    import warnings

    try:
        with warnings.catch_warnings():  # osgeo's own use of deprecated importlib calls
            warnings.simplefilter("ignore", DeprecationWarning)
            from osgeo import osr
    except ImportError:
        if text.upper() != "EPSG:4326":
            raise ValueError(f"crs {text!r} needs GDAL's Python binding (Debian: python3-gdal)") from None
        return True, _GRID_MAPPING, {"grid_mapping_name": "latitude_longitude", "long_name": "CRS definition"}, "m"
    srs = osr.SpatialReference()
    if srs.SetFromUserInput(text) != 0:
        raise ValueError(f"unknown coordinate reference system {text!r} (for example EPSG:4326 or EPSG:32633)")
    if not srs.IsGeographic():
        # As the export: the CRS through its WKT2 text, x the first axis.
        written = osr.SpatialReference()
        written.ImportFromWkt(srs.ExportToWkt(["FORMAT=WKT2_2019"]))
        written.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        return (False, *_projected_grid_mapping(written), _linear_units(written))
    wkt = _netcdf_wkt(srs.ExportToWkt())
    return True, _GRID_MAPPING, {"grid_mapping_name": "latitude_longitude", "long_name": "CRS definition",
                  "longitude_of_prime_meridian": float(srs.GetAttrValue("PRIMEM", 1)), "semi_major_axis": srs.GetSemiMajor(),
                  "inverse_flattening": srs.GetInvFlattening(), "spatial_ref": wkt, "crs_wkt": wkt}, "m"


def to_xarray(columns, crs="EPSG:4326", swap=False):
    """An xarray Dataset of the columns' values: on the raster gst-plot's NetCDF export
    makes where the sites lie on a regular grid, else along a dimension `site`."""
    import xarray
    from . import _gstcalc

    geographic, grid_mapping, crs_attrs, units = _crs(crs)
    data = columns.as_dict()
    x, y = (data["AF"], data["AL"]) if swap else (data["AL"], data["AF"])
    values = {name: v for name, v in data.items() if name not in ("AF", "AL")}
    extra = []
    program = columns.program
    if next(iter(values.values())).ndim == 2:
        extra = [_SECOND[program]]
    ydim, xdim = _coordinate_names(geographic)
    attrs = {**_CONVENTIONS, **_notes(columns), **attributes(columns)}
    for key, value in list(attrs.items()):
        if isinstance(value, list):
            attrs[key] = numpy.asarray(value, dtype=numpy.float32)
    grid = _gstcalc._raster_grid(x, y)
    coords = {}
    if extra:
        coords[extra[0]] = numpy.asarray(getattr(columns, extra[0]))
    if grid is None:
        variables = {name: (["site", *extra], v) for name, v in values.items()}
        coords.update({ydim: ("site", y.astype(numpy.float64), _coordinate_attributes(geographic, False, units)),
                       xdim: ("site", x.astype(numpy.float64), _coordinate_attributes(geographic, True, units)),
                       "line": ("site", numpy.asarray(columns.line))})
        return xarray.Dataset(variables, coords=coords, attrs=attrs)
    xs, ys, col, row = grid
    nx, ny = len(xs), len(ys)
    placed = col >= 0
    variables = {}
    for name, v in values.items():
        cells = numpy.full((ny, nx, *v.shape[1:]), numpy.nan, dtype=numpy.float32)
        cells[row[placed], col[placed]] = v[placed]
        held = cells[~numpy.isnan(cells)]
        variables[name] = ([ydim, xdim, *extra], cells,
                           {"grid_mapping": grid_mapping, "long_name": _LONG_NAME.get(name, name),
                            **({"actual_range": numpy.array([held.min(), held.max()], dtype=numpy.float32)} if held.size else {}),
                            **({} if extra else {"ancillary_variables": f"{name}_status"})})
        if not extra:
            flags = numpy.zeros((ny, nx), dtype=numpy.uint8)
            flags[row[placed], col[placed]] = _status(columns, name)[placed]
            variables[f"{name}_status"] = ([ydim, xdim], flags,
                                           {"grid_mapping": grid_mapping, "long_name": f"why {name} has no value",
                                            "flag_values": numpy.array([0, 1, 2], dtype=numpy.uint8),
                                            "flag_meanings": _FLAG_MEANINGS})
    variables[grid_mapping] = ((), numpy.bytes_(b""), crs_attrs)
    coords[ydim] = (ydim, ys, _coordinate_attributes(geographic, False, units))
    coords[xdim] = (xdim, xs, _coordinate_attributes(geographic, True, units))
    attrs["node_offset"] = numpy.int32(1)  # GMT's registration: cells, centred on the coordinates
    return xarray.Dataset(variables, coords=coords, attrs=attrs)
