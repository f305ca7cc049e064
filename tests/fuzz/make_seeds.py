#!/usr/bin/python3
"""Writes the large reproductions of the fuzz targets' seed corpus: files that crashed, hung or
filled the memory of earlier builds, too large to keep in the repository. Small seeds live in
tests/fuzz/corpus/<target>/.

    make_seeds.py OUT      writes OUT/<target>/<name> for every target
"""

import os
import struct
import sys
import zlib

CHUNK_MAGIC = 0x21324356
DEPTH = 100000


def state_chunk(text):
    """A state chunk as the plug-in writes one: magic, the text's length, the text, a zero byte."""
    return struct.pack("<Ii", CHUNK_MAGIC, len(text)) + text + b"\0"


def nested(levels, tag=b"a"):
    return (b"<" + tag + b">") * levels


def property_file_binary(values):
    """JUCE's PropertiesFile binary form: a count, then zero-ended key and value strings."""
    return struct.pack("<i", len(values)) + b"".join(key + b"\0" + value + b"\0" for key, value in values)


def compressed_property_file(value_megabytes):
    """"CPRP" and a zlib stream of one key whose value is that many megabytes of 'x'. Each megabyte
    after the first compresses to the same bytes, so the stream is put together rather than made
    by compressing a gigabyte."""
    block = b"x" * (1 << 20)
    prefix = struct.pack("<i", 1) + b"key\0"
    compressor = zlib.compressobj(9)
    head = compressor.compress(prefix + block) + compressor.flush(zlib.Z_SYNC_FLUSH)
    repeated = compressor.compress(block) + compressor.flush(zlib.Z_SYNC_FLUSH)
    assert repeated == compressor.compress(block) + compressor.flush(zlib.Z_SYNC_FLUSH)
    tail = compressor.compress(b"\0") + compressor.flush()

    checksum = zlib.adler32(prefix)
    for _ in range(value_megabytes):
        checksum = zlib.adler32(block, checksum)
    checksum = zlib.adler32(b"\0", checksum)

    return b"CPRP" + head + repeated * (value_megabytes - 1) + tail[:-4] + struct.pack(">I", checksum)


def xml_reproductions():
    header = b'<?xml version="1.0" encoding="UTF-8"?>\n'
    overlong_open, overlong_close = b"\xc0\xbc", b"\xc0\xbe"
    return {
        # A comment or a processing instruction in the root tag hid the nesting from the old guard.
        "settings-comment-in-root-tag.xml": header + b'<PROPERTIES <!--"-->>' + nested(DEPTH),
        "preset-comment-in-root-tag.xml": header + b'<lumoraAPVTS <!--"-->>' + nested(DEPTH),
        "preset-instruction-in-root-tag.xml": header + b'<lumoraAPVTS <?x "?>>' + nested(DEPTH),
        "settings-deep.xml": b"<PROPERTIES>" + nested(30000) + b"</a>" * 30000 + b"</PROPERTIES>",
        # One invalid byte made JUCE read the file as 8-bit text; '<' and '>' as overlong pairs.
        "settings-overlong-brackets.xml": b"\xff" + overlong_open + b"PROPERTIES" + overlong_close
                                          + (overlong_open + b"a" + overlong_close) * DEPTH,
        # JUCE's binary settings forms, tried before XML: 100,000 keys, and a compressed gigabyte.
        "settings-binary-prop": b"PROP" + property_file_binary([(b"k%06d" % i, b"v") for i in range(DEPTH)]),
        "settings-binary-cprp": compressed_property_file(1024),
        "settings-huge-attribute-count.xml": b"<PROPERTIES " + b"".join(b'a%d="" ' % i for i in range(DEPTH)) + b"/>",
    }


def chunk_reproductions():
    header = b'<?xml version="1.0" encoding="UTF-8"?> '
    return {
        "comment-in-root-tag": state_chunk(header + b'<lumoraAPVTS <!--"-->>' + nested(DEPTH)),
        "instruction-in-root-tag": state_chunk(header + b'<lumoraAPVTS <?x "?>>' + nested(DEPTH)),
        "deep": state_chunk(b"<lumoraAPVTS>" + nested(DEPTH)),
        "long-attribute": state_chunk(b'<lumoraAPVTS presetName="' + b"&gt;" * 200000 + b'"/>'),
    }


def json_reproductions():
    return {
        "brackets-million.json": b"[" * 1000000,
        "objects-deep.json": b'{"a":' * DEPTH,
        "behind-quoted-quote.json": b'{"latest_version": "9.0", "x": [\'"\', ' + b"[" * 8000 + b"]" * 8000 + b", '\"']}",
        "long-string.json": b'{"message": "' + b"m" * 500000 + b'"}',
        "many-keys.json": b"{" + b",".join(b'"k%d": %d' % (i, i) for i in range(60000)) + b"}",
    }


def round_trip_reproductions():
    """Four texts (creator, preset name, file name, settings value), each ended by a backslash and
    another byte, as libFuzzer's data provider reads them."""
    forbidden = bytes(range(1, 32)) + "\ufffe\uffff".encode("utf-8")
    longest = 1 << 14
    return {
        "long-texts": b"".join(text[:longest].replace(b"\\", b"/") + b"\\ " for text in
                               (b"a" * longest, forbidden * 400, "\U0001f3b5".encode("utf-8") * 4096, b"\x0b" * longest)),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)

    out = sys.argv[1]
    for target, seeds in (("FuzzStateChunk", chunk_reproductions()),
                          ("FuzzXmlFile", xml_reproductions()),
                          ("FuzzJsonAnswer", json_reproductions()),
                          ("FuzzStoredTextRoundTrip", round_trip_reproductions())):
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
