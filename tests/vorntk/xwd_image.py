"""Reads the window dumps that xwd writes (format version 7, ZPixmap) into rows of pixel
values, for the bridge's window test."""

import struct

HEADER_FIELDS = 25


def read_xwd(path):
    """Returns (width, height, rows): rows is a list of lists of pixel values."""
    with open(path, "rb") as f:
        data = f.read()
    for order in (">", "<"):
        fields = struct.unpack(order + "%dI" % HEADER_FIELDS, data[:HEADER_FIELDS * 4])
        if fields[1] == 7:
            break
    else:
        raise ValueError("%s: not an xwd dump of version 7" % path)
    header_size, _, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (8, 16, 24, 32):
        raise ValueError("%s: unsupported pixmap format %d / %d bits" %
                         (path, pixmap_format, bits_per_pixel))
    start = header_size + ncolors * 12
    step = bits_per_pixel // 8
    endian = "little" if byte_order == 0 else "big"
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        rows.append([int.from_bytes(line[x:x + step], endian)
                     for x in range(0, width * step, step)])
    return width, height, rows
