#!/usr/bin/env python3
"""Assertions of the end-to-end suite, one subcommand each: they read the
program's output, the window reader's log and the fake service's log, print
what differs and exit with 1 when something does."""
import argparse
import base64
import json
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_service import SONG  # noqa: E402

PROGRESS = 'Still listening…'
MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']
MESSAGES = {
    'refused': 'Shazam refused the request (error 429). Try again later.',
    'not-json': 'Shazam sent an answer sonarel does not understand.',
    'silent': 'Could not reach Shazam. Check your internet connection.',
    'no-microphone': 'Could not open the microphone: no microphone found.',
    # Wine refuses loopback with AUDCLNT_E_WRONG_ENDPOINT_TYPE, which has no system message.
    'no-monitor': "Could not open this computer's sound: recording the output is refused and no input such as "
                  'Stereo Mix records it: Windows returned an error: (0x88890003).',
}

problems = []


def problem(text):
    problems.append(text)
    print('  - ' + text)


def finish():
    sys.exit(1 if problems else 0)


def read_jsonl(path):
    events = []
    try:
        with open(path, encoding='utf-8') as f:
            for line in f:
                try:
                    events.append(json.loads(line))
                except ValueError:
                    pass  # a line still being written
    except FileNotFoundError:
        pass
    return events


def requests(service):
    return [e for e in read_jsonl(service) if e.get('event') == 'request']


def event_time(service, kind, index):
    for e in read_jsonl(service):
        if e.get('event') == kind and e.get('index') == index:
            return e['time']
    return None


def local_epoch(text, tz):
    os.environ['TZ'] = tz
    time.tzset()
    return time.mktime(time.strptime(text, '%Y-%m-%dT%H:%M:%S'))


def check_recognized_at(text, tz, earliest, latest):
    if not re.fullmatch(r'\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}', text):
        problem('recognized_at %r is not of the form YYYY-MM-DDTHH:MM:SS' % text)
        return
    when = local_epoch(text, tz)
    if not earliest - 1.5 <= when <= latest + 1.0:
        problem('recognized_at %s (%s) is not the local time of the answer (between %s and %s)'
                % (text, tz, time.strftime('%H:%M:%S', time.localtime(earliest)),
                   time.strftime('%H:%M:%S', time.localtime(latest))))


def quote(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def track_line(recognized_at):
    fields = [('title', SONG['title']), ('artist', SONG['artist']), ('album', SONG['album']),
              ('year', SONG['year']), ('url', SONG['url']), ('recognized_at', recognized_at)]
    return 'Ok(Some(Track { ' + ', '.join('%s: %s' % (k, quote(v)) for k, v in fields) + ' }))'


def history_text(recognized_at):
    fields = [('title', SONG['title']), ('artist', SONG['artist']), ('album', SONG['album']),
              ('year', SONG['year']), ('url', SONG['url']), ('recognized_at', recognized_at)]
    members = ',\n'.join('    "%s": %s' % (k, quote(v)) for k, v in fields)
    return '[\n  {\n' + members + '\n  }\n]'


def display_line(recognized_at, tz):
    os.environ['TZ'] = tz
    when = time.strptime(recognized_at, '%Y-%m-%dT%H:%M:%S')
    return '%s – %s, %s (%s), %02d %s %04d %02d:%02d' % (
        SONG['artist'], SONG['title'], SONG['album'], SONG['year'], when.tm_mday, MONTHS[when.tm_mon - 1],
        when.tm_year, when.tm_hour, when.tm_min)


def check_requests(reqs, expected_count):
    if len(reqs) != expected_count:
        problem('the service saw %d requests, expected %d' % (len(reqs), expected_count))
    for r in reqs:
        if not r['valid']:
            problem('request %d is not valid: %s' % (r['index'], '; '.join(r['problems'])))
        peaks = sum(r['facts'].get('peaks', {}).values())
        if peaks == 0:
            problem('request %d carries a signature without peaks: the microphone heard nothing' % r['index'])
    counts = [r['facts'].get('sample_count', 0) for r in reqs]
    print('  requests: sample counts %s, peaks %s' % (counts, [sum(r['facts'].get('peaks', {}).values()) for r in reqs]))
    if counts and not 64000 <= counts[0] <= 80000:
        problem('the first attempt sent %d samples, expected about 4 s (64000)' % counts[0])
    for a, b in zip(counts, counts[1:]):
        if b < min(a + 46400, 192000):
            problem('an attempt sent %d samples after one of %d: less than 3 s more' % (b, a))
    if any(c > 192000 for c in counts):
        problem('an attempt sent more than 12 s of audio')
    signatures = [r['facts'].get('signature_b64') for r in reqs]
    if len(set(signatures)) != len(signatures):
        problem('two requests carried the same signature')
    ids = [i for r in reqs for i in r['facts'].get('ids', [])]
    if len(set(ids)) != len(ids):
        problem('an identifier was used twice')


def command_console(args):
    with open(args.stdout, 'rb') as f:
        raw = f.read()
    text = raw.decode('utf-8', errors='replace')
    print('  output: ' + text.replace('\n', '\n          ').rstrip())
    if not text.endswith('\n') or '\r' in text:
        problem('the output does not end with a line feed or holds carriage returns')
    lines = text.split('\n')[:-1] if text.endswith('\n') else text.split('\n')
    parsed = []
    for line in lines:
        m = re.fullmatch(r'(0|[1-9][0-9]*)\.([0-9])s (.*)', line)
        if not m:
            problem('line %r is not "<seconds>s <text>"' % line)
            finish()
        parsed.append((float(m.group(1) + '.' + m.group(2)), m.group(3)))
    times = [t for t, _ in parsed]
    if times != sorted(times):
        problem('the elapsed times go backwards: %s' % times)
    progress = parsed[:-1]
    final = parsed[-1][1] if parsed else ''
    reqs = requests(args.service)
    # A run that never finds a song makes seven attempts, or six when the recorded length
    # has passed 20 s by the sixth (a loaded machine): the schedule allows both, no other
    # count. Every attempt but the last reports progress.
    full_run = args.expect not in ('found-second', 'no-microphone', 'no-monitor')
    if full_run and len(reqs) not in (6, 7):
        problem('the service saw %d requests, expected 7 (or 6 on a loaded machine)' % len(reqs))
    expected_progress = {'found-second': 1, 'no-microphone': 0, 'no-monitor': 0}.get(args.expect, max(len(reqs) - 1, 0))
    if len(progress) != expected_progress or any(t != PROGRESS for _, t in progress):
        problem('expected %d progress lines "%s", got %r' % (expected_progress, PROGRESS, [t for _, t in progress]))
    if progress and progress[0][0] < 4.0:
        problem('the first progress line comes at %.1f s, before 4 s of audio' % progress[0][0])

    if args.expect == 'found-second':
        m = re.fullmatch(r'.*recognized_at: "([^"]*)" \}\)\)', final)
        recognized_at = m.group(1) if m else ''
        if final != track_line(recognized_at):
            problem('final line %r, expected %r' % (final, track_line(recognized_at or '<now>')))
        answered = event_time(args.service, 'answered', 1) or args.started
        check_recognized_at(recognized_at, args.tz, answered, args.ended)
        check_requests(reqs, 2)
    elif args.expect in ('no-microphone', 'no-monitor'):
        expected = 'Err(%s)' % quote(MESSAGES[args.expect])
        if final != expected:
            problem('final line %r, expected %r' % (final, expected))
        if reqs:
            problem('the service saw %d requests without any sound' % len(reqs))
    else:
        expected = 'Ok(None)' if args.expect == 'no-match' else 'Err(%s)' % quote(MESSAGES[args.expect])
        if final != expected:
            problem('final line %r, expected %r' % (final, expected))
        if parsed and parsed[-1][0] < 20.0:
            problem('the run ended at %.1f s, before 20 s of audio' % parsed[-1][0])
        check_requests(reqs, len(reqs))
        if args.expect == 'silent' and reqs:
            # From the proxy connection to the client giving up: the 15 s limit of the
            # whole call, less the time the call spent before connecting.
            last = len(reqs) - 1
            ended = event_time(args.service, 'silence-ended', last)
            if ended is None:
                problem('the client never gave up the silent last request')
            else:
                waited = ended - reqs[last]['connected_at']
                print('  the silent request was given up %.1f s after the client connected' % waited)
                if not 13.0 <= waited <= 16.0:
                    problem('the silent last request ended after %.1f s, not at the 15 s limit' % waited)
    finish()


def signature_peaks(encoded):
    """The peaks of a signature as {band: [(frame, magnitude, fine_bin)]}."""
    data = base64.b64decode(encoded)
    offset, peaks = 56, {}
    while offset + 8 <= len(data):
        tag, length = struct.unpack_from('<II', data, offset)
        band, position, end, frame = tag & 0xFF, offset + 8, offset + 8 + length, 0
        found = []
        while position + 5 <= end:
            if data[position] == 0xFF:
                frame = struct.unpack_from('<I', data, position + 1)[0]
                position += 5
                continue
            frame += data[position]
            magnitude, fine_bin = struct.unpack_from('<HH', data, position + 1)
            found.append((frame, magnitude, fine_bin))
            position += 5
        peaks[band] = found
        offset += 8 + (length + 3) // 4 * 4
    return peaks


def compare_peaks(reference, other, bin_tolerance, frame_shifts):
    """(equal, near, total, shift): peaks of `other` found in `reference` exactly, and within
    `bin_tolerance` of the fine bin, at the frame shift that explains the most of them."""
    best = (0, 0, 0, 0)
    total = sum(len(v) for v in other.values())
    for shift in frame_shifts:
        equal = near = 0
        for band, peaks in other.items():
            wanted = {}
            for frame, _, fine_bin in reference.get(band, []):
                wanted.setdefault(frame, []).append(fine_bin)
            for frame, _, fine_bin in peaks:
                bins = wanted.get(frame + shift, [])
                equal += fine_bin in bins
                near += any(abs(fine_bin - b) <= bin_tolerance for b in bins)
        if (near, equal) > (best[1], best[0]):
            best = (equal, near, total, shift)
    return best


def command_files(args):
    """--recognise-file over readable and unreadable files: one final line per file with its
    path, one request per readable file, each request's peaks close to the reference's."""
    with open(args.stdout, 'rb') as f:
        text = f.read().decode('utf-8', errors='replace')
    print('  output: ' + text.replace('\n', '\n          ').rstrip())
    if not text.endswith('\n') or '\r' in text:
        problem('the output does not end with a line feed or holds carriage returns')
    lines = text.split('\n')[:-1]
    readable = args.readable.split('|')
    unreadable = args.unreadable.split('|')
    if len(lines) != len(readable) + len(unreadable):
        problem('%d lines for %d files' % (len(lines), len(readable) + len(unreadable)))
    finals = {}
    for line in lines:
        m = re.fullmatch(r'([^\t]*)\t(0|[1-9][0-9]*)\.([0-9])s (.*)', line)
        if not m:
            problem('line %r is not "<path>\t<seconds>s <text>"' % line)
            continue
        finals[m.group(1)] = (float(m.group(2) + '.' + m.group(3)), m.group(4))
    for path in readable:
        final = finals.get(path, (0, ''))[1]
        if not final.startswith('Ok(Some(Track { title: ' + quote(SONG['title'])):
            problem('%s: final text %r, expected the song' % (path, final))
    for path in unreadable:
        name = re.split(r'[\\/]', path)[-1]
        final = finals.get(path, (0, ''))[1]
        if not final.startswith('Err(' + quote('Could not read %s: ' % name)[:-1]):
            problem('%s: final text %r, expected "Could not read %s: …"' % (path, final, name))
    reqs = requests(args.service)
    if len(reqs) != len(readable):
        problem('the service saw %d requests for %d readable files' % (len(reqs), len(readable)))
    for r in reqs:
        if not r['valid']:
            problem('request %d is not valid: %s' % (r['index'], '; '.join(r['problems'])))
    if reqs and len(reqs) == len(readable):
        reference = signature_peaks(reqs[0]['facts']['signature_b64'])
        for path, r in list(zip(readable, reqs))[1:args.compared + 1]:
            other = signature_peaks(r['facts']['signature_b64'])
            equal, near, total, shift = compare_peaks(reference, other, args.bin_tolerance, range(-16, 17))
            print('  %s: %d of %d peaks equal to the 16 kHz reference, %d within %d of the fine bin, '
                  'frame shift %d' % (path, equal, total, near, args.bin_tolerance, shift))
            if total == 0 or near < args.share * total:
                problem('%s: only %d of %d peaks agree with the reference' % (path, near, total))
            # Lossless files differ from the reference by the resampler alone.
            if path.endswith(('.wav', '.flac')) and equal < args.exact_share * total:
                problem('%s: only %d of %d peaks are equal to the reference' % (path, equal, total))
    finish()


def states(probe):
    return [e for e in read_jsonl(probe) if 'state' in e]


def matches(state, wants):
    """Each want is key=value, or key^=start for a value that starts so."""
    for want in wants:
        key, _, value = want.partition('=')
        prefix = key.endswith('^')
        key = key.rstrip('^')
        have = state.get(key)
        if isinstance(have, bool):
            have = 'true' if have else 'false'
        if (not str(have).startswith(value)) if prefix else str(have) != value:
            return False
    return True


def command_wait_state(args):
    deadline = time.time() + args.timeout
    while True:
        found = states(args.probe)
        if found and matches(found[-1]['state'], args.wants):
            return 0
        if time.time() > deadline:
            print('  the window shows: %s' % (json.dumps(found[-1]['state'], ensure_ascii=False) if found else 'nothing'))
            return 1
        time.sleep(0.1)


def command_window_found(args):
    found = states(args.probe)
    if not found:
        problem('the window reader saw no window')
        finish()
    last = found[-1]['state']
    print('  window: %s' % json.dumps(last, ensure_ascii=False))
    pressed_ms = args.pressed * 1000
    if not any(e['t'] >= pressed_ms and e['state'].get('status') == args.listening and e['state'].get('button') == 'Stop'
               for e in found):
        problem('"%s" with the button "Stop" was never shown after the key' % args.listening)
    expected_status = '%s – %s' % (SONG['title'], SONG['artist'])
    if last.get('status') != expected_status:
        problem('status line %r, expected %r' % (last.get('status'), expected_status))
    if last.get('button') != 'Recognise':
        problem('button %r, expected "Recognise"' % last.get('button'))
    try:
        with open(args.history, 'rb') as f:
            stored = f.read().decode('utf-8')
    except (OSError, UnicodeDecodeError) as error:
        problem('history file unreadable: %s' % error)
        finish()
    m = re.search(r'"recognized_at": "([^"]*)"', stored)
    recognized_at = m.group(1) if m else ''
    if stored != history_text(recognized_at):
        problem('history file holds %r, expected %r' % (stored, history_text(recognized_at)))
    answered = event_time(args.service, 'answered', 0) or args.pressed
    check_recognized_at(recognized_at, args.tz, answered, time.time())
    if m and last.get('items') != [display_line(recognized_at, args.tz)]:
        problem('list %r, expected [%r]' % (last.get('items'), display_line(recognized_at, args.tz)))
    if last.get('selected') != 0:
        problem('list selection %r, expected 0' % last.get('selected'))
    check_requests(requests(args.service)[:1], 1)
    finish()


def last_window_state(probe):
    shown = [e['state'] for e in states(probe) if e['state'].get('window')]
    return shown[-1] if shown else {}


def command_same_first_item(args):
    # The first run as it showed the found song. While it closes, it is still visible with
    # the same status for a moment, but its controls are going: the focus has left it and
    # the list may read as empty lines. Only states with the focus inside count.
    shown = [e['state'] for e in states(args.probe)
             if e['state'].get('status') == args.status and e['state'].get('visible')
             and e['state'].get('focus', -1) != -1]
    first, second = (shown[-1] if shown else {}), last_window_state(args.probe2)
    if not first.get('items') or first.get('items')[:1] != second.get('items')[:1]:
        problem('after the restart the list shows %r, before it showed %r' % (second.get('items'), first.get('items')))
    finish()


def command_file_equals(args):
    try:
        with open(args.file, encoding='utf-8') as f:
            text = f.read()
    except OSError as error:
        problem('%s: %s' % (args.file, error))
        finish()
    if text != args.text:
        problem('%s holds %r, expected %r' % (args.file, text, args.text))
    finish()


def command_wait_event(kind):
    def run(args):
        deadline = time.time() + args.timeout
        while event_time(args.service, kind, args.index) is None:
            if time.time() > deadline:
                print('  the service saw no %s %d' % (kind, args.index))
                return 1
            time.sleep(0.1)
        return 0
    return run


def command_request_time(args):
    when = event_time(args.service, 'request', args.index)
    if when is None:
        return 1
    print('%.3f' % when)
    return 0


def command_unchanged_after(args):
    answered = event_time(args.service, 'answered', args.index)
    found = states(args.probe)
    if answered is None or not found:
        problem('no late answer or no window states')
        finish()
    before = [e for e in found if e['t'] <= answered * 1000]
    after = [e for e in found if e['t'] > answered * 1000]
    for e in before[-1:] + after:
        if not matches(e['state'], args.wants):
            problem('after the late answer the window showed %s' % json.dumps(e['state'], ensure_ascii=False))
    finish()


def command_state_time(args):
    """When the window first showed the wanted state at or after --after (Unix seconds)."""
    for e in states(args.probe):
        if e['t'] >= args.after * 1000 and matches(e['state'], args.wants):
            print('%.3f' % (e['t'] / 1000.0))
            return 0
    return 1


def command_write_history(args):
    with open(args.file, 'w', encoding='utf-8', newline='') as f:
        f.write(history_text(args.recognized_at))
    return 0


def command_window_count(args):
    print(last_window_state(args.probe).get('count', -1))
    return 0


def command_no_dialogs(args):
    """No message box or other dialog of the program appeared at any time."""
    for e in states(args.probe):
        for other in e['state'].get('others', []):
            if other.get('visible') and other.get('class') == '#32770':
                problem('a dialog appeared: %r' % other.get('title'))
                finish()
    finish()


def command_wait_dialog(args):
    """A visible dialog of the program with this title appears."""
    deadline = time.time() + args.timeout
    while True:
        for e in states(args.probe):
            for other in e['state'].get('others', []):
                if other.get('visible') and other.get('class') == '#32770' and other.get('title') == args.title:
                    return 0
        if time.time() > deadline:
            found = states(args.probe)
            others = found[-1]['state'].get('others', []) if found else []
            print('  no dialog %r; the other windows: %s' % (args.title, json.dumps(others, ensure_ascii=False)))
            return 1
        time.sleep(0.1)


def command_wait_about(args):
    """The About box opens and its text starts with the program's name and version."""
    expected = 'sonarel ' + args.version
    deadline = time.time() + args.timeout
    while True:
        for e in reversed(states(args.probe)):
            about = [o for o in e['state'].get('others', []) if o.get('class') == 'sonarel_about']
            if about:
                first_line = about[0].get('text', '').split('\r\n')[0]
                if first_line == expected:
                    print('  About box: %r' % first_line)
                    return 0
                if time.time() > deadline:
                    problem('the About box begins with %r, expected %r' % (first_line, expected))
                    finish()
                break
        if time.time() > deadline:
            problem('the About box did not open')
            finish()
        time.sleep(0.1)


PACKAGE_FILES = ['sonarel.exe', 'sonarel.com', 'portable.txt', 'README.txt', 'LICENSE.txt', 'THIRD-PARTY-NOTICES.txt']
LIMIT = 2_000_000  # bytes: the exes, the zip and the installer stay under 2 MB
WINGET_IDENTIFIER = 'sonarel.sonarel'


def check_version_resource(label, path, expected, filled):
    with open(path, encoding='utf-8') as f:
        resource = json.loads(f.read().strip() or '{}')
    print('  %s version resource: %s' % (label, json.dumps(resource, ensure_ascii=False)))
    for key, value in expected.items():
        if resource.get(key) != value:
            problem('%s: %s is %r, expected %r' % (label, key, resource.get(key), value))
    for key in filled:
        if not resource.get(key):
            problem('%s has no %s' % (label, key))


def check_winget(folder, version, setup):
    """The three manifests parse as YAML and name this version, the installer's hash and a
    per-user NSIS install."""
    import hashlib
    import yaml
    digest = hashlib.sha256(open(setup, 'rb').read()).hexdigest().upper()
    kinds = {WINGET_IDENTIFIER + '.yaml': 'version', WINGET_IDENTIFIER + '.installer.yaml': 'installer',
             WINGET_IDENTIFIER + '.locale.en-US.yaml': 'defaultLocale'}
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    if names != sorted(kinds):
        problem('dist/winget holds %s, expected %s' % (names, sorted(kinds)))
    for name, kind in kinds.items():
        try:
            with open(os.path.join(folder, name), encoding='utf-8') as f:
                manifest = yaml.safe_load(f)
        except (OSError, yaml.YAMLError) as error:
            problem('%s does not parse: %s' % (name, error))
            continue
        expected = {'PackageIdentifier': WINGET_IDENTIFIER, 'PackageVersion': version, 'ManifestType': kind,
                    'ManifestVersion': '1.6.0'}
        if kind == 'installer':
            expected.update(InstallerType='nullsoft', Scope='user')
        for key, value in expected.items():
            if manifest.get(key) != value:
                problem('%s: %s is %r, expected %r' % (name, key, manifest.get(key), value))
        if kind == 'installer':
            installers = manifest.get('Installers') or [{}]
            entry = installers[0]
            print('  winget installer: %s' % json.dumps(entry))
            if len(installers) != 1 or entry.get('InstallerSha256') != digest:
                problem('%s: InstallerSha256 is %r, the setup\'s is %s' % (name, entry.get('InstallerSha256'), digest))
            if not str(entry.get('InstallerUrl', '')).endswith('/' + os.path.basename(setup)):
                problem('%s: InstallerUrl %r does not name %s' % (name, entry.get('InstallerUrl'),
                                                                 os.path.basename(setup)))


def command_package(args):
    """The zip and the installer: their names, files and sizes, the version resources of both
    exes and of the installer against CMake's version, and the winget manifests."""
    import zipfile
    name = os.path.basename(args.zip)
    expected_name = 'sonarel-%s-windows-x64.zip' % args.version
    if name != expected_name:
        problem('the package is %s, expected %s' % (name, expected_name))
    if os.path.basename(args.setup) != 'sonarel-%s-setup.exe' % args.version:
        problem('the installer is %s, expected sonarel-%s-setup.exe' % (os.path.basename(args.setup), args.version))
    for label, path in (('the zip', args.zip), ('the installer', args.setup)):
        size = os.path.getsize(path)
        print('  %s: %d bytes' % (os.path.basename(path), size))
        if size >= LIMIT:
            problem('%s has %d bytes, not under 2 MB' % (label, size))
    with zipfile.ZipFile(args.zip) as z:
        infos = {i.filename: i for i in z.infolist()}
        marker = z.read('portable.txt') if 'portable.txt' in infos else b''
    if sorted(infos) != sorted(PACKAGE_FILES):
        problem('the zip holds %s, expected %s' % (sorted(infos), sorted(PACKAGE_FILES)))
    # The marker: one line for whoever opens it, in Notepad's line ends.
    if not (marker.endswith(b'\r\n') and marker.count(b'\n') == 1 and b'sonarel-history.json' in marker):
        problem('portable.txt is %r, expected one CRLF line naming sonarel-history.json' % marker)
    for exe in ('sonarel.exe', 'sonarel.com'):
        if exe in infos:
            print('  %s: %d bytes' % (exe, infos[exe].file_size))
            if infos[exe].file_size >= LIMIT:
                problem('%s has %d bytes, not under 2 MB' % (exe, infos[exe].file_size))
    for exe, path in (('sonarel.exe', args.exe_version), ('sonarel.com', args.com_version)):
        check_version_resource(exe, path, {
            'FileVersion': args.version, 'ProductVersion': args.version, 'ProductName': 'sonarel',
            'CompanyName': 'sonarel developers', 'OriginalFilename': exe, 'fixed': args.version + '.0'},
            ('FileDescription', 'LegalCopyright'))
    check_version_resource('the installer', args.setup_version, {
        'FileVersion': args.version, 'ProductVersion': args.version, 'ProductName': 'sonarel',
        'CompanyName': 'sonarel developers', 'OriginalFilename': os.path.basename(args.setup),
        'fixed': args.version + '.0'}, ('FileDescription', 'LegalCopyright'))
    check_winget(args.winget, args.version, args.setup)
    finish()


HKCU = 'HKEY_CURRENT_USER\\Software\\'
UNINSTALL_KEY = HKCU + 'Microsoft\\Windows\\CurrentVersion\\Uninstall\\sonarel'
APP_PATHS_KEY = HKCU + 'Microsoft\\Windows\\CurrentVersion\\App Paths\\sonarel.exe'
APPLICATION_KEY = HKCU + 'Classes\\Applications\\sonarel.exe'
RUN_KEY = HKCU + 'Microsoft\\Windows\\CurrentVersion\\Run'
AUDIO_TYPES = ['.mp3', '.m4a', '.aac', '.wav', '.flac', '.ogg', '.opus', '.wma']
INSTALLED_FILES = ['LICENSE.txt', 'README.txt', 'THIRD-PARTY-NOTICES.txt', 'sonarel.com', 'sonarel.exe',
                   'uninstall.exe']


def read_reg_export(path):
    """{key: {value name ('@' the default): str, int (dword) or the raw text}} of a .reg file."""
    raw = open(path, 'rb').read()
    text = raw.decode('utf-16') if raw[:2] in (b'\xff\xfe', b'\xfe\xff') else raw.decode('utf-8', 'replace')
    text = re.sub(r'\\\r?\n\s*', '', text)  # hex values continued on the next line
    keys, key = {}, None
    for line in text.splitlines():
        if line.startswith('[') and line.endswith(']'):
            key = keys.setdefault(line[1:-1], {})
            continue
        m = re.fullmatch(r'(@|"((?:[^"\\]|\\.)*)")=(.*)', line)
        if key is None or not m:
            continue
        name = '@' if m.group(1) == '@' else re.sub(r'\\(.)', r'\1', m.group(2))
        data = m.group(3)
        if data.startswith('"') and data.endswith('"'):
            key[name] = re.sub(r'\\(.)', r'\1', data[1:-1])
        elif data.startswith('dword:'):
            key[name] = int(data[6:], 16)
        else:
            key[name] = data
    return keys


def command_installed(args):
    """What the installer left in the prefix, against the table of what it writes (state
    installed) or nothing of it (state uninstalled): files, the Start-menu shortcut, every
    registry value. The history is never touched and other programs' values stay."""
    users = os.path.join(args.prefix, 'drive_c', 'users')
    user = [u for u in os.listdir(users) if u != 'Public'][0]
    folder = os.path.join(users, user, 'AppData', 'Local', 'Programs', 'sonarel')
    windows_folder = 'C:\\users\\%s\\AppData\\Local\\Programs\\sonarel' % user
    exe = windows_folder + '\\sonarel.exe'
    shortcut = os.path.join(users, user, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs',
                            'sonarel.lnk')
    registry = read_reg_export(args.reg)
    installed = args.state == 'installed'

    present = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
    print('  %s: %s' % (windows_folder, present))
    if installed and present != INSTALLED_FILES:
        problem('the program folder holds %s, expected %s' % (present, INSTALLED_FILES))
    if not installed and present is not None:
        problem('the program folder is still there, with %s' % present)
    if installed:
        size_kib = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder)
                       if f != 'uninstall.exe') / 1024
        for name in ('sonarel.exe', 'sonarel.com', 'README.txt'):
            if args.stage and open(os.path.join(folder, name), 'rb').read() != \
                    open(os.path.join(args.stage, name), 'rb').read():
                problem('the installed %s differs from the zip\'s' % name)

    if installed != os.path.isfile(shortcut):
        problem('the Start-menu shortcut sonarel.lnk is %s' % ('missing' if installed else 'still there'))
    elif installed:
        link = open(shortcut, 'rb').read()
        if exe.encode('utf-16-le') not in link and exe.encode('ascii') not in link:
            problem('the shortcut does not name %s' % exe)

    expected = {
        UNINSTALL_KEY: {
            'DisplayName': 'sonarel', 'DisplayVersion': args.version, 'Publisher': 'sonarel developers',
            'DisplayIcon': exe, 'InstallLocation': windows_folder,
            'UninstallString': '"%s\\uninstall.exe"' % windows_folder,
            'QuietUninstallString': '"%s\\uninstall.exe" /S' % windows_folder,
            'EstimatedSize': 'about the files\' size', 'NoModify': 1, 'NoRepair': 1},
        APP_PATHS_KEY: {'@': exe},
        APPLICATION_KEY: {'FriendlyAppName': 'sonarel'},
        APPLICATION_KEY + '\\shell': {},
        APPLICATION_KEY + '\\shell\\open': {},
        APPLICATION_KEY + '\\shell\\open\\command': {'@': '"%s" "%%1"' % exe},
        APPLICATION_KEY + '\\SupportedTypes': {t: '' for t in AUDIO_TYPES},
    }
    for key, values in expected.items():
        found = registry.get(key)
        if not installed:
            if found is not None:
                problem('the key %s is still there: %s' % (key, found))
            continue
        print('  [%s] %s' % (key, json.dumps(found, ensure_ascii=False)))
        if found is None:
            problem('the key %s is missing' % key)
            continue
        for name, value in values.items():
            if name == 'EstimatedSize':
                if not isinstance(found.get(name), int) or abs(found[name] - size_kib) > 0.05 * size_kib + 8:
                    problem('EstimatedSize is %r KiB, the files have %.0f KiB' % (found.get(name), size_kib))
            elif found.get(name) != value:
                problem('%s: %s is %r, expected %r' % (key, name, found.get(name), value))
        extra = sorted(set(found) - set(values))
        if extra:
            problem('%s holds values the table does not: %s' % (key, extra))
    if not installed:
        left = [k for k in registry if k.startswith(APPLICATION_KEY) or k.startswith(UNINSTALL_KEY)]
        if left:
            problem('keys left: %s' % left)
    # Never a default: no extension's own key names sonarel.
    for key, values in registry.items():
        if key.lower().startswith((HKCU + 'Classes\\.').lower()) and 'sonarel' in json.dumps(values).lower():
            problem('%s names sonarel: %s' % (key, values))

    run = registry.get(RUN_KEY, {})
    expected_run = {'absent': None, 'ours': '"%s" --tray' % exe}.get(args.run_value, args.run_value)
    if run.get('sonarel') != expected_run:
        problem('the Run value sonarel is %r, expected %r' % (run.get('sonarel'), expected_run))
    for item in args.keep_run or []:
        name, value = item.split('=', 1)
        if run.get(name) != value:
            problem('another program\'s Run value %s is %r, expected %r' % (name, run.get(name), value))
    finish()


NOTIFICATION_LINE = 'sonarel: UI Automation notification: '


def command_spoken(args):
    """What the fake JAWS was told (its file, "flush<TAB>text" a line), each expected text
    once and in order and nothing else, and how many UI Automation notifications the
    program raised meanwhile (its debugger-output lines, from --stderr-from on)."""
    try:
        with open(args.jaws, encoding='utf-8') as f:
            said = f.read().splitlines()[args.jaws_from:]
    except FileNotFoundError:
        said = []
    expected = args.expect or []
    print('  JAWS was told: %r' % said)
    if said != expected:
        problem('JAWS was told %r, expected %r' % (said, expected))
    with open(args.stderr, 'rb') as f:
        f.seek(args.stderr_from)
        lines = f.read().decode('utf-8', errors='replace').splitlines()
    # Wine writes each OutputDebugString twice on its seh channel: as the call and as the
    # exception that carries the text to a debugger; the call counts.
    notified = [line for line in lines if NOTIFICATION_LINE in line and ':OutputDebugString' in line]
    print('  UI Automation notifications: %d%s' % (len(notified), ''.join('\n    ' + n for n in notified)))
    if len(notified) != args.notifications:
        problem('%d UI Automation notifications were raised, expected %d' % (len(notified), args.notifications))
    return finish()


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest='command', required=True)
    p = sub.add_parser('console')
    p.add_argument('--expect', required=True,
                   choices=['found-second', 'no-match', 'refused', 'not-json', 'no-microphone', 'no-monitor',
                            'silent'])
    p.add_argument('--stdout', required=True)
    p.add_argument('--service', required=True)
    p.add_argument('--tz', required=True)
    p.add_argument('--started', type=float, required=True)
    p.add_argument('--ended', type=float, required=True)
    p.set_defaults(run=command_console)
    p = sub.add_parser('files')
    p.add_argument('--stdout', required=True)
    p.add_argument('--service', required=True)
    p.add_argument('--readable', required=True, help='paths separated by |, the reference first')
    p.add_argument('--unreadable', required=True, help='paths separated by |')
    p.add_argument('--compared', type=int, required=True, help='readable files after the reference to compare')
    p.add_argument('--bin-tolerance', type=int, default=64)
    p.add_argument('--share', type=float, default=0.8, help='least share of peaks within the bin tolerance')
    p.add_argument('--exact-share', type=float, default=0.7, help='least share of equal peaks, lossless files')
    p.set_defaults(run=command_files)
    p = sub.add_parser('wait-state')
    p.add_argument('--probe', required=True)
    p.add_argument('--timeout', type=float, required=True)
    p.add_argument('wants', nargs='+')
    p.set_defaults(run=command_wait_state)
    p = sub.add_parser('window-found')
    for option in ('--probe', '--history', '--service', '--tz'):
        p.add_argument(option, required=True)
    p.add_argument('--listening', default='Listening…')
    p.add_argument('--pressed', type=float, required=True)
    p.set_defaults(run=command_window_found)
    p = sub.add_parser('same-first-item')
    p.add_argument('--probe', required=True)
    p.add_argument('--probe2', required=True)
    p.add_argument('--status', required=True)
    p.set_defaults(run=command_same_first_item)
    p = sub.add_parser('state-time')
    p.add_argument('--probe', required=True)
    p.add_argument('--after', type=float, required=True)
    p.add_argument('wants', nargs='+')
    p.set_defaults(run=command_state_time)
    p = sub.add_parser('write-history')
    p.add_argument('--file', required=True)
    p.add_argument('--recognized-at', required=True)
    p.set_defaults(run=command_write_history)
    p = sub.add_parser('window-count')
    p.add_argument('--probe', required=True)
    p.set_defaults(run=command_window_count)
    p = sub.add_parser('no-dialogs')
    p.add_argument('--probe', required=True)
    p.set_defaults(run=command_no_dialogs)
    p = sub.add_parser('file-equals')
    p.add_argument('--file', required=True)
    p.add_argument('--text', required=True)
    p.set_defaults(run=command_file_equals)
    for name, kind in (('wait-request', 'request'), ('wait-answer', 'answered')):
        p = sub.add_parser(name)
        p.add_argument('--service', required=True)
        p.add_argument('--index', type=int, required=True)
        p.add_argument('--timeout', type=float, required=True)
        p.set_defaults(run=command_wait_event(kind))
    p = sub.add_parser('request-time')
    p.add_argument('--service', required=True)
    p.add_argument('--index', type=int, required=True)
    p.set_defaults(run=command_request_time)
    p = sub.add_parser('unchanged-after')
    p.add_argument('--probe', required=True)
    p.add_argument('--service', required=True)
    p.add_argument('--index', type=int, required=True)
    p.add_argument('wants', nargs='+')
    p.set_defaults(run=command_unchanged_after)
    p = sub.add_parser('wait-dialog')
    p.add_argument('--probe', required=True)
    p.add_argument('--title', required=True)
    p.add_argument('--timeout', type=float, required=True)
    p.set_defaults(run=command_wait_dialog)
    p = sub.add_parser('wait-about')
    p.add_argument('--probe', required=True)
    p.add_argument('--version', required=True)
    p.add_argument('--timeout', type=float, required=True)
    p.set_defaults(run=command_wait_about)
    p = sub.add_parser('installed')
    for option in ('--prefix', '--reg', '--version'):
        p.add_argument(option, required=True)
    p.add_argument('--stage', help='the unpacked zip, whose files the installed ones equal')
    p.add_argument('--state', choices=['installed', 'uninstalled'], required=True)
    p.add_argument('--run-value', required=True,
                   help='the Run value sonarel: absent, ours (this installation\'s) or the value itself')
    p.add_argument('--keep-run', action='append', help='NAME=VALUE of another program, kept')
    p.set_defaults(run=command_installed)
    p = sub.add_parser('spoken')
    p.add_argument('--jaws', required=True)
    p.add_argument('--jaws-from', type=int, default=0, help='lines of the file already checked')
    p.add_argument('--stderr', required=True)
    p.add_argument('--stderr-from', type=int, default=0, help='bytes of standard error already checked')
    p.add_argument('--expect', action='append', help='a line JAWS must be told, in order')
    p.add_argument('--notifications', type=int, required=True)
    p.set_defaults(run=command_spoken)
    p = sub.add_parser('package')
    for option in ('--zip', '--version', '--exe-version', '--com-version', '--setup', '--setup-version',
                   '--winget'):
        p.add_argument(option, required=True)
    p.set_defaults(run=command_package)
    args = parser.parse_args()
    sys.exit(args.run(args) or 0)


if __name__ == '__main__':
    main()
