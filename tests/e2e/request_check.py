"""What a recognition request must look like, checked field by field.

check_request(method, target, headers, body, now) returns (problems, facts):
problems is a list of texts (empty for a valid request), facts holds what was
read from it (identifiers, samplems, the signature's bytes and figures).
"""
import base64
import json
import re
import struct
import zlib

PATH_PREFIX = '/discovery/v5/en-US/GB/iphone/-/tag/'
QUERY = ('sync=true&webv3=true&sampling=true&connected=&shazamapiversion=v3'
         '&sharehub=true&hubv5minorversion=v5.1&hidelb=true&video=v3')
URI_PREFIX = 'data:audio/vnd.shazam.sig;base64,'
UUID = re.compile(r'^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$')
FIXED_HEADERS = [
    ('x-shazam-platform', 'IPHONE'),
    ('x-shazam-appversion', '14.1.0'),
    ('accept', '*/*'),
    ('accept-language', 'en-US'),
    ('user-agent', 'Dalvik/2.1.0 (Linux; U; Android 5.0.2; VS980 4G Build/LRX22G)'),
]
BODY = re.compile(
    r'\A\{\n'
    r'  "context": \{\},\n'
    r'  "geolocation": \{\},\n'
    r'  "signature": \{\n'
    r'    "samplems": (0|[1-9][0-9]*),\n'
    r'    "uri": "([^"\\]*)"\n'
    r'  \},\n'
    r'  "timestamp": (0|[1-9][0-9]*),\n'
    r'  "timezone": "Europe/Paris"\n'
    r'\}\Z')
BAND_TAGS = {0x60030040: 0, 0x60030041: 1, 0x60030042: 2, 0x60030043: 3}


def f32(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def expected_samplems(sample_count):
    """Single-precision seconds times 1000, truncated, as the client computes it."""
    milliseconds = f32(f32(f32(sample_count) / 16000.0) * 1000.0)
    return min(int(milliseconds), 0xFFFFFFFF) if milliseconds > 0 else 0


def check_signature(data):
    """Returns (problems, facts) for the signature bytes."""
    problems = []
    facts = {'signature_bytes': len(data)}
    if len(data) < 56:
        return ['signature shorter than its 56-byte header (%d bytes)' % len(data)], facts
    words = struct.unpack_from('<14I', data, 0)
    contents = len(data) - 56
    expect = {0: 0xCAFE2580, 2: contents + 8, 3: 0x94119C00, 4: 0, 5: 0, 6: 0, 7: 0x18000000,
              8: 0, 9: 0, 11: 0x007C0000, 12: 0x40000000, 13: contents + 8}
    for index, value in expect.items():
        if words[index] != value:
            problems.append('signature word at offset %d is 0x%08X, expected 0x%08X'
                            % (index * 4, words[index], value))
    crc = zlib.crc32(data[8:]) & 0xFFFFFFFF
    if words[1] != crc:
        problems.append('signature CRC is 0x%08X, the bytes give 0x%08X' % (words[1], crc))
    sample_count = (words[10] - 3840) & 0xFFFFFFFF
    facts['sample_count'] = sample_count
    # Band chunks: ascending tags, exact lengths, zero padding, well-formed peaks.
    offset = 56
    last_band = -1
    peaks = {}
    while offset < len(data):
        if offset + 8 > len(data):
            problems.append('band chunk header cut off at offset %d' % offset)
            break
        tag, length = struct.unpack_from('<II', data, offset)
        band = BAND_TAGS.get(tag)
        if band is None:
            problems.append('unknown band tag 0x%08X at offset %d' % (tag, offset))
            break
        if band <= last_band:
            problems.append('band %d follows band %d' % (band, last_band))
        last_band = band
        start = offset + 8
        end = start + length
        padded = start + (length + 3) // 4 * 4
        if padded > len(data):
            problems.append('band %d chunk runs past the end' % band)
            break
        if any(data[end:padded]):
            problems.append('band %d padding is not zero' % band)
        count, frame, position = 0, 0, start
        while position < end:
            escaped = data[position] == 0xFF
            if escaped:
                if position + 10 > end:
                    problems.append('band %d escaped peak cut off' % band)
                    break
                absolute = struct.unpack_from('<I', data, position + 1)[0]
                if absolute < frame:
                    problems.append('band %d frames go backwards' % band)
                frame = absolute
                position += 5
            if position + 5 > end:
                problems.append('band %d peak cut off' % band)
                break
            step = data[position]
            if escaped and step != 0:
                problems.append('band %d step after an escape is %d' % (band, step))
            if step == 0xFF:
                problems.append('band %d has an unescaped step of 255' % band)
            frame += step
            position += 5
            count += 1
        peaks[band] = count
        offset = padded
    facts['peaks'] = peaks
    return problems, facts


def check_request(method, target, headers, body, now, connected_at=None):
    """headers: list of (name, value) in the order received; body: bytes; now: Unix seconds
    when the request was read; connected_at: when its connection was opened."""
    problems = []
    facts = {}
    if method != 'POST':
        problems.append('method is %s, not POST' % method)
    path, _, query = target.partition('?')
    if not path.startswith(PATH_PREFIX):
        problems.append('path %r does not start with %r' % (path, PATH_PREFIX))
    else:
        ids = path[len(PATH_PREFIX):].split('/')
        if len(ids) != 2 or not all(UUID.match(i) for i in ids):
            problems.append('path does not end with two upper-case version-4 UUIDs: %r' % path)
        elif ids[0] == ids[1]:
            problems.append('the two identifiers are equal')
        facts['ids'] = ids
    if query != QUERY:
        problems.append('query is %r' % query)

    lower = [(name.lower(), value) for name, value in headers]
    values = {}
    for name, value in lower:
        if name in values:
            problems.append('header %s sent twice' % name)
        values[name] = value
    positions = []
    for name, value in FIXED_HEADERS:
        if values.get(name) != value:
            problems.append('header %s is %r, expected %r' % (name, values.get(name), value))
        else:
            positions.append([n for n, _ in lower].index(name))
    if positions != sorted(positions):
        problems.append('the fixed headers are not in their order: %r' % [n for n, _ in lower])
    if values.get('content-type') != 'application/json; charset=utf-8':
        problems.append('content-type is %r' % values.get('content-type'))
    if values.get('content-length') != str(len(body)):
        problems.append('content-length %r for a body of %d bytes' % (values.get('content-length'), len(body)))
    if 'gzip' not in values.get('accept-encoding', ''):
        problems.append('accept-encoding %r does not offer gzip' % values.get('accept-encoding'))
    if 'host' not in values:
        problems.append('no host header')
    facts['host_header'] = values.get('host')

    try:
        text = body.decode('utf-8')
    except UnicodeDecodeError:
        problems.append('body is not UTF-8')
        return problems, facts
    match = BODY.match(text)
    if not match:
        problems.append('body layout differs: %r' % text[:300])
        return problems, facts
    samplems = int(match.group(1))
    uri = match.group(2)
    timestamp = int(match.group(3))
    facts['samplems'] = samplems
    facts['timestamp'] = timestamp
    # The body is built just before the call connects; the call may then take its time.
    earliest = (connected_at if connected_at is not None else now) - 5.0
    if not earliest <= timestamp / 1000.0 <= now + 1.0:
        problems.append('timestamp %d is %.1f s away from the connection' % (
            timestamp, timestamp / 1000.0 - (connected_at or now)))
    if not uri.startswith(URI_PREFIX):
        problems.append('uri does not start with the data URI prefix')
        return problems, facts
    encoded = uri[len(URI_PREFIX):]
    try:
        signature = base64.b64decode(encoded, validate=True)
    except ValueError:
        problems.append('uri holds no valid Base64')
        return problems, facts
    if base64.b64encode(signature).decode('ascii') != encoded:
        problems.append('Base64 is not in its canonical padded form')
    facts['signature_b64'] = encoded
    signature_problems, signature_facts = check_signature(signature)
    problems += signature_problems
    facts.update(signature_facts)
    if 'sample_count' in facts and expected_samplems(facts['sample_count']) != samplems:
        problems.append('samplems %d does not match sample_count %d (expected %d)'
                        % (samplems, facts['sample_count'], expected_samplems(facts['sample_count'])))
    if facts.get('sample_count', 0) > 192000:
        problems.append('sample_count %d is more than 12 s' % facts['sample_count'])
    return problems, facts


if __name__ == '__main__':
    # Self-check against the two worked examples of the signature format.
    empty = bytes.fromhex('8025feca' 'aa383fb9' '08000000' '009c1194') + bytes(15) + b'\x18' + bytes(8) + \
        bytes.fromhex('000f0000' '00007c00' '00000040' '08000000')
    assert check_signature(empty) == ([], {'signature_bytes': 56, 'sample_count': 0, 'peaks': {}}), check_signature(empty)
    assert expected_samplems(192000) == 12000 and expected_samplems(100000) == 6250
    print('request_check: self-check passed')
