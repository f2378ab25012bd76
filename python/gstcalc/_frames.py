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

# What each status code says of a value (Columns.status, NAME_status): the kinds of the
# programs' computations, a result file's field of asterisks, and a grid's cell without a
# site. The codes each program's status can take, from a computation or a result file.
STATUS = {0: "value", 1: "no_crossing_searched", 2: "value_too_large", 3: "lower_bound", 4: "not_written",
          5: "no_site"}
_NO_SITE = 5
_PROGRAM_STATUS = {"drevok": (0, 1, 2, 3), "fanlir": (0, 2, 4)}
# What a result file's status cannot say, and a computation's can.
_RESULT_FILE_NOTE = {
    "drevok": "a result file alone cannot tell a lower bound from a level: status 0 (value) may be either; "
              "gstcalc.return_levels on the tables tells them apart (3, lower_bound)",
    "fanlir": "the lines a result file does not hold (status 4, not_written) are not in it",
}


def flags(program, grid=False):
    """(flag_values, flag_meanings) of a status of the program's values; a grid's cells
    can also hold no site."""
    codes = _PROGRAM_STATUS[program] + ((_NO_SITE,) if grid else ())
    return numpy.array(codes, dtype=numpy.uint8), " ".join(STATUS[c] for c in codes)


# The program's two parameters by their names in a record of line origins, and as attrs
# name them.
_PARAMETERS = {"drevok": (("TMAX", "tmax"), ("PER", "per")), "fanlir": (("TMAX", "tmax"), ("BALL", "ball"))}


def _origins(columns):
    """The record of line origins a result file was read with, or None."""
    return getattr(columns, "origins", None)


def _nearest_doubles(values):
    """Per float32 value, the double nearest its shortest decimal (0.1, not 0.10000000149)."""
    distinct, at = numpy.unique(values, return_inverse=True)
    return numpy.array([float(str(v)) for v in distinct], dtype=numpy.float64)[at.reshape(-1)]


def line_parameters(columns):
    """{name: float64 per line} of the parameters that differ from line to line in the
    record of origins a result file was read with; {} when they agree or it has none."""
    origins = _origins(columns)
    if origins is None:
        return {}
    return {name: _nearest_doubles(origins[name]) for name, _ in _PARAMETERS[columns.program]
            if len(numpy.unique(origins[name])) > 1}


def _file_notes(columns, attrs):
    """A result file's attrs: its status note, and the parameters its record of origins
    gives (one value where every line agrees)."""
    program = columns.program
    origins = _origins(columns)
    if origins is None:
        attrs["status_note"] = _RESULT_FILE_NOTE[program]
        return
    attrs["origins"] = origins["path"]
    attrs["status_note"] = f"the kinds of the values (lower_bound included) as {origins['path']} records them"
    for name, key in _PARAMETERS[program]:
        distinct = numpy.unique(origins[name])
        if len(distinct) == 1:
            attrs[key] = float(_nearest_doubles(distinct)[0])
        else:
            attrs[key] = f"{len(distinct)} values, per line in {name}"


def attributes(columns):
    """What the columns' values are, as pandas' DataFrame.attrs and xarray's attrs take it."""
    program = columns.program
    attrs = {"program": program, "missing": _MISSING[program]}
    if not hasattr(columns, "tmax"):
        _file_notes(columns, attrs)
    if hasattr(columns, "tmax"):
        second = getattr(columns, _SECOND[program])
        attrs["tmax"] = float(columns.tmax)
        attrs[_SECOND[program]] = second.tolist() if isinstance(second, numpy.ndarray) else float(second)
        attrs["line"] = "the line of the table file that completed the block (0: none)"
    else:
        attrs["path"] = columns.path
        attrs["line"] = "the line of the result file"
    return attrs


def _value_columns(columns, data):
    """The value columns of as_dict's data, each followed by its status NAME_status."""
    out = {}
    for name, v in data.items():
        if name not in ("AF", "AL"):
            out[name] = v
            out[f"{name}_status"] = numpy.array(columns.status(name))
    return out


def to_pandas(columns):
    """A DataFrame: line, AF, AL (float64, the double nearest each decimal) and the value
    columns, NaN where no value, each with its status; for several values of the
    parameter, one row per block and value, with a column for the value."""
    import pandas

    data = columns.as_dict()
    values = _value_columns(columns, data)
    frame = {"line": columns.line, "AF": data["AF"], "AL": data["AL"]}
    if next(iter(values.values())).ndim == 2:
        name = _SECOND[columns.program]
        second = getattr(columns, name)
        m = len(second)
        frame = {k: numpy.repeat(v, m) for k, v in frame.items()}
        frame[name] = numpy.tile(second, len(columns.line))
        frame.update({k: v.reshape(-1) for k, v in values.items()})
    else:
        frame.update(line_parameters(columns))
        frame.update(values)
    df = pandas.DataFrame(frame)
    df.attrs.update(attributes(columns))
    flag_values, flag_meanings = flags(columns.program)
    df.attrs.update({"status": "NAME_status: what each value of NAME is (flag_values, flag_meanings)",
                     "flag_values": flag_values.tolist(), "flag_meanings": flag_meanings})
    return df


# The NetCDF export's layout (gst-plot export FILE.nc), built here in one place: the
# names and CF attributes of the coordinates, the grid mapping variable and the global
# attributes. A dataset of sites on a grid takes all of it.
_CONVENTIONS = {"Conventions": "CF-1.8"}
_GRID_MAPPING = "crs"
# What a value column holds (CF long_name), as the NetCDF export writes it.
_LONG_NAME = {"B": "return level", "BL": "return level, counts less one standard deviation",
              "BR": "return level, counts plus one standard deviation", "T": "return period"}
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


def _status_attributes(columns, name, grid_mapping=None):
    """The CF attributes of NAME_status: what each of its values means."""
    flag_values, flag_meanings = flags(columns.program, grid=grid_mapping is not None)
    attrs = {"grid_mapping": grid_mapping} if grid_mapping else {}
    attrs.update({"long_name": f"what {name} is", "flag_values": flag_values, "flag_meanings": flag_meanings})
    if not hasattr(columns, "tmax") and _origins(columns) is None:
        attrs["comment"] = _RESULT_FILE_NOTE[columns.program]
    return attrs


def _repeated_site(x, y):
    """(first, again): the entries of the site given twice whose second entry comes first,
    and the site's first entry; None when no site is. Entries without a position are no site."""
    placed = numpy.flatnonzero(~(numpy.isnan(x) | numpy.isnan(y)))
    xs, ys = x[placed] + 0.0, y[placed] + 0.0  # -0 is the site of +0
    order = numpy.lexsort((placed, ys, xs))  # by site, then by entry
    xs, ys, at = xs[order], ys[order], placed[order]
    same = (xs[1:] == xs[:-1]) & (ys[1:] == ys[:-1])
    if not same.any():
        return None
    starts = numpy.concatenate(([True], ~same))
    group_first = at[starts][numpy.cumsum(starts) - 1]  # per sorted entry, its site's first entry
    repeats = numpy.flatnonzero(~starts)
    k = repeats[numpy.argmin(at[repeats])]
    return int(group_first[k]), int(at[k])


def _refuse_repeated(columns, x, y):
    """ValueError for a site given twice, naming both lines."""
    found = _repeated_site(x, y)
    if found is None:
        return
    i, j = found
    line = numpy.asarray(columns.line)
    first, again = int(line[i]), int(line[j])
    where = f"line {first} and line {again}" if first > 0 and again > 0 else f"entries {i} and {j}"
    where = f"{columns.path}: {where}" if hasattr(columns, "path") else f"the blocks of {where}"
    raise ValueError(f"{where} give the same site (AF {float(columns.af[i]):.4f}, AL {float(columns.al[i]):.4f}): "
                     "a dataset on the sites holds one value per site, as the raster export does; "
                     "to_xarray(layout='site') keeps every line along a dimension `site`")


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


_LAYOUTS = (None, "grid", "site")


def to_xarray(columns, crs="EPSG:4326", swap=False, layout=None):
    """An xarray Dataset of the columns' values, each with its status: on the raster
    gst-plot's NetCDF export makes where the sites lie on a regular grid, else along a
    dimension `site` (layout None); layout "grid" or "site" asks for one. A site given
    twice is refused unless the layout is "site"."""
    import xarray
    from . import _gstcalc

    if layout not in _LAYOUTS:
        raise ValueError(f"layout must be None, 'grid' or 'site', not {layout!r}")
    geographic, grid_mapping, crs_attrs, units = _crs(crs)
    data = columns.as_dict()
    # The sites as float32, as gst-plot places them; the coordinates handed out as float64.
    x32, y32 = (numpy.asarray(columns.af), numpy.asarray(columns.al))[::-1 if not swap else 1]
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
    if layout != "site":
        _refuse_repeated(columns, x32, y32)
    grid = None if layout == "site" else _gstcalc._raster_grid(x32, y32)
    if layout == "grid" and grid is None:
        raise ValueError("the sites lie on no regular grid: to_xarray(layout='site') lays them along a dimension `site`")
    coords = {}
    if extra:
        coords[extra[0]] = numpy.asarray(getattr(columns, extra[0]))
    if grid is None:
        variables = {}
        for name, v in values.items():
            variables[name] = (["site", *extra], v, {"long_name": _LONG_NAME.get(name, name),
                                                     "ancillary_variables": f"{name}_status"})
            variables[f"{name}_status"] = (["site", *extra], numpy.array(columns.status(name)),
                                           _status_attributes(columns, name))
        coords.update({ydim: ("site", y, _coordinate_attributes(geographic, False, units)),
                       xdim: ("site", x, _coordinate_attributes(geographic, True, units)),
                       "line": ("site", numpy.asarray(columns.line))})
        coords.update({name: ("site", v) for name, v in line_parameters(columns).items()})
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
                            "ancillary_variables": f"{name}_status"})
        status = numpy.full((ny, nx, *v.shape[1:]), _NO_SITE, dtype=numpy.uint8)
        status[row[placed], col[placed]] = numpy.asarray(columns.status(name))[placed]
        variables[f"{name}_status"] = ([ydim, xdim, *extra], status, _status_attributes(columns, name, grid_mapping))
    for name, v in line_parameters(columns).items():  # per site, NaN where none
        cells = numpy.full((ny, nx), numpy.nan)
        cells[row[placed], col[placed]] = v[placed]
        coords[name] = ([ydim, xdim], cells)
    variables[grid_mapping] = ((), numpy.bytes_(b""), crs_attrs)
    coords[ydim] = (ydim, ys, _coordinate_attributes(geographic, False, units))
    coords[xdim] = (xdim, xs, _coordinate_attributes(geographic, True, units))
    attrs["node_offset"] = numpy.int32(1)  # GMT's registration: cells, centred on the coordinates
    return xarray.Dataset(variables, coords=coords, attrs=attrs)
