"""Prints where a Python package installs under PREFIX, relative to it, for the running
interpreter: the directory that interpreter searches for that prefix.

Usage: python3 site_dir.py PREFIX

Debian's interpreter (its sysconfig has the scheme deb_system): lib/python3/dist-packages
under /usr, as Debian's packages install, and lib/python3.X/dist-packages under any other
prefix, which is what it searches under /usr/local. Another interpreter: its platlib for
that prefix (lib/python3.X/site-packages).
"""
import os
import sys
import sysconfig


def site_dir(prefix):
    prefix = os.path.normpath(prefix)
    if "deb_system" in sysconfig.get_scheme_names():
        if prefix == "/usr":
            return os.path.relpath(sysconfig.get_path("platlib", "deb_system", vars={"platbase": "/usr"}), "/usr")
        local = sysconfig.get_path("platlib", "posix_local", vars={"platbase": "/usr"})
        return os.path.relpath(local, "/usr/local")
    return os.path.relpath(sysconfig.get_path("platlib", vars={"base": prefix, "platbase": prefix}), prefix)


if __name__ == "__main__":
    print(site_dir(sys.argv[1]))
