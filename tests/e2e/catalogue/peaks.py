"""Spectral peaks as (band, frame, fine_bin): read from the lines that
bench/late_capture/signature_peaks prints, or from a request's signature bytes (a 56-byte
header, then per band a chunk tag 0x60030040 + band and its length, then peaks of 5 bytes:
frame step u8, with 0xFF escaping an absolute u32 frame, magnitude u16, fine_bin u16)."""
import struct

BAND_TAGS = {0x60030040: 0, 0x60030041: 1, 0x60030042: 2, 0x60030043: 3}


def read_peaks(path):
    with open(path) as lines:
        return [tuple(map(int, line.split())) for line in lines if line.strip()]


def signature_peaks(signature):
    """(sample_count, peaks) of a signature's bytes."""
    words = struct.unpack_from('<14I', signature, 0)
    sample_count = (words[10] - 3840) & 0xFFFFFFFF
    peaks = []
    offset = 56
    while offset + 8 <= len(signature):
        tag, length = struct.unpack_from('<II', signature, offset)
        band = BAND_TAGS[tag]
        position, end, frame = offset + 8, offset + 8 + length, 0
        while position < end:
            if signature[position] == 0xFF:
                frame = struct.unpack_from('<I', signature, position + 1)[0]
                position += 5
            frame += signature[position]
            fine = struct.unpack_from('<H', signature, position + 3)[0]
            peaks.append((band, frame, fine))
            position += 5
        offset += 8 + (length + 3) // 4 * 4
    return sample_count, peaks
