#!/usr/bin/env python3
"""A stand-in for the recognition service, reached through an HTTP proxy.

It listens on a loopback port as the proxy: it answers CONNECT, then speaks TLS
itself with a certificate for the requested host, signed by the test CA. Each
request inside the tunnel is checked (request_check.py) and answered from the
script: a comma-separated list of actions for the first, second, ... request,
the last one repeating. Actions:
  nomatch      200 with a JSON answer without "track"
  found        200 with the test song
  found2       200 with a second song; found3 a third (several sonarels on one history)
  foundgz      the same, gzip-compressed
  429          status 429
  500          status 500
  notjson      200 with an HTML body
  silence      no answer at all; the connection is held until the client gives up
  lateN:ACTION wait N seconds, then ACTION
  catalogue    the song of the catalogue (--catalogue INDEX, made by catalogue/index.py) whose
               peaks the signature's match (its title, artist and url), or no match; a 'match'
               event logs the song's id (null for none), its score and its offset
Every event goes to the log as one JSON object per line, with its Unix time.

Usage: fake_service.py --ca DIR --certs DIR --script ACTIONS --log FILE --port-file FILE [--catalogue INDEX]
"""
import argparse
import fcntl
import gzip
import json
import os
import re
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import base64
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'catalogue'))
import matcher  # noqa: E402
import peaks  # noqa: E402
import request_check  # noqa: E402

SONG = {
    'title': 'Lumière d’été',
    'artist': 'Les Fréquences Carrées',
    'album': 'Le "Sinus" Club',
    'year': '2021',
    'url': 'https://www.shazam.com/track/424242/lumiere-dete',
    'key': '424242',
}
SONG2 = {'title': 'Second Song', 'artist': 'Band Two', 'album': 'Two', 'year': '2022',
         'url': 'https://www.shazam.com/track/424243/second-song', 'key': '424243'}
SONG3 = {'title': 'Third Song', 'artist': 'Band Three', 'album': 'Three', 'year': '2023',
         'url': 'https://www.shazam.com/track/424244/third-song', 'key': '424244'}
FOUND_SONGS = {'found': SONG, 'foundgz': SONG, 'found2': SONG2, 'found3': SONG3}
CATALOGUE_ALBUM = 'Frets on Fire songs'


def found_answer(tag_id, song=SONG, offset=3.52):
    released = [{'title': 'Released', 'text': song['year']}] if song.get('year') else []
    return {
        'matches': [{'id': song['key'], 'offset': round(offset, 2), 'timeskew': 0.0001, 'frequencyskew': -0.0002}],
        'location': {'accuracy': 0.01},
        'timestamp': int(time.time() * 1000),
        'timezone': 'Europe/Paris',
        'tagid': tag_id,
        'track': {
            'layout': '5', 'type': 'MUSIC', 'key': song['key'],
            'title': song['title'], 'subtitle': song['artist'],
            'images': {'background': 'https://example.invalid/b.jpg'},
            'share': {'subject': song['title'] + ' - ' + song['artist']},
            'genres': {'primary': 'Electronic'},
            'sections': [
                {'type': 'SONG', 'tabname': 'Song', 'metadata': [
                    {'title': 'album', 'text': 'lower-case title, to be ignored'},
                    {'title': 'Album', 'text': 'an earlier album, replaced below'}]},
                {'type': 'SONG', 'tabname': 'Song', 'metadata': [
                    {'title': 'Album', 'text': song.get('album', CATALOGUE_ALBUM)},
                    {'title': 'Label', 'text': 'E2E Records'}] + released},
                {'type': 'LYRICS', 'text': ['la la la']},
                {'type': 'VIDEO', 'youtubeurl': 'https://example.invalid/v'},
            ],
            'url': song['url'],
        },
    }


class Service:
    def __init__(self, args):
        self.args = args
        self.script = [a.strip() for a in args.script.split(',') if a.strip()]
        self.lock = threading.Lock()
        self.count = 0
        self.contexts = {}
        self.log_file = open(args.log, 'a', encoding='utf-8')
        self.catalogue = matcher.Index.load(args.catalogue) if args.catalogue else None

    def log(self, **event):
        event['time'] = time.time()
        with self.lock:
            self.log_file.write(json.dumps(event, ensure_ascii=False) + '\n')
            self.log_file.flush()

    def context_for(self, host):
        with self.lock:
            if host in self.contexts:
                return self.contexts[host]
            cert = os.path.join(self.args.certs, host + '.pem')
            # Services of scenarios running side by side share the folder: one mints, the others wait.
            with open(os.path.join(self.args.certs, '.lock'), 'w') as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                if not os.path.exists(cert):
                    mint_certificate(self.args.ca, self.args.certs, host)
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.load_cert_chain(cert, os.path.join(self.args.ca, 'server.key'))
            self.contexts[host] = context
            return context

    def serve(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(('127.0.0.1', 0))
        listener.listen(16)
        with open(self.args.port_file + '.tmp', 'w') as f:
            f.write(str(listener.getsockname()[1]))
        os.rename(self.args.port_file + '.tmp', self.args.port_file)
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=self.handle, args=(connection,), daemon=True).start()

    def handle(self, connection):
        try:
            connection.settimeout(30)
            head = read_head(connection)
            request_line = head.split(b'\r\n', 1)[0].decode('latin-1')
            parts = request_line.split()
            if len(parts) != 3 or parts[0] != 'CONNECT':
                self.log(event='bad-proxy-request', line=request_line)
                connection.sendall(b'HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n')
                return
            host, _, port = parts[1].rpartition(':')
            connected_at = time.time()
            self.log(event='connect', target=parts[1])
            if not re.fullmatch(r'[A-Za-z0-9]([A-Za-z0-9.-]{0,250}[A-Za-z0-9])?', host):
                connection.sendall(b'HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n')
                return
            connection.sendall(b'HTTP/1.1 200 Connection established\r\n\r\n')
            try:
                tls = self.context_for(host).wrap_socket(connection, server_side=True)
            except (ssl.SSLError, OSError) as error:
                self.log(event='tls-failed', target=parts[1], error=str(error))
                return
            self.handle_request(tls, host, port, connected_at)
            try:
                tls.unwrap()
            except (ssl.SSLError, OSError):
                pass
        except Exception as error:  # a broken connection must not stop the service
            self.log(event='connection-error', error=repr(error))
        finally:
            connection.close()

    def handle_request(self, tls, host, port, connected_at):
        head = read_head(tls)
        if not head:
            self.log(event='empty-tunnel', host=host)
            return
        lines = head.decode('latin-1').split('\r\n')
        method, target, version = (lines[0].split(' ') + ['', '', ''])[:3]
        headers = []
        for line in lines[1:]:
            if line:
                name, _, value = line.partition(':')
                headers.append((name.strip(), value.strip()))
        length = next((int(v) for n, v in headers if n.lower() == 'content-length'), 0)
        body = head.split(b'\r\n\r\n', 1)[1]
        while len(body) < length:
            chunk = tls.recv(65536)
            if not chunk:
                break
            body += chunk
        now = time.time()
        # Wine's HTTP client sends the absolute form inside the tunnel; HTTP/1.1
        # servers accept it, so it is read as the same path and query.
        absolute = target.startswith('https://')
        authority_problem = None
        if absolute:
            url = urllib.parse.urlsplit(target)
            if url.hostname != host.lower() or (url.port or 443) != int(port or 443):
                authority_problem = 'request target %r names another host than the tunnel' % target
            target = url.path + ('?' + url.query if url.query or target.endswith('?') else '')
        problems, facts = request_check.check_request(method, target, headers, body, now, connected_at)
        facts['absolute_form'] = absolute
        if authority_problem:
            problems.append(authority_problem)
        if port != '443':
            problems.append('tunnel to port %s, not 443' % port)
        if version != 'HTTP/1.1':
            problems.append('HTTP version %r' % version)
        with self.lock:
            index = self.count
            self.count += 1
        action = self.script[min(index, len(self.script) - 1)]
        self.log(event='request', index=index, host=host, valid=not problems, problems=problems,
                 action=action, headers=headers, target=target, facts=facts, connected_at=connected_at)
        self.answer(tls, index, action, facts)

    def match(self, index, facts):
        """(song or None, offset in seconds) of the request's signature in the catalogue."""
        if self.catalogue is None:
            raise ValueError('the catalogue action needs --catalogue')
        try:
            sample_count, request_peaks = peaks.signature_peaks(base64.b64decode(facts['signature_b64']))
        except (KeyError, ValueError, IndexError, struct.error) as error:
            self.log(event='match', index=index, song=None, score=0, error=repr(error))
            return None, 0.0
        song, score, offset, runner_up = self.catalogue.match(request_peaks)
        self.log(event='match', index=index, song=song['id'] if song else None, score=score,
                 offset=round(offset, 3), runner_up=runner_up, peaks=len(request_peaks),
                 seconds=sample_count / 16000)
        return song, offset

    def answer(self, tls, index, action, facts):
        if action.startswith('late'):
            delay, _, action = action[4:].partition(':')
            time.sleep(float(delay))
        tag_id = '-'.join(facts.get('ids', ['none']))
        headers = [('Content-Type', 'application/json;charset=utf-8')]
        status = '200 OK'
        if action == 'nomatch':
            body = json.dumps({'matches': [], 'timestamp': int(time.time() * 1000),
                               'timezone': 'Europe/Paris', 'tagid': tag_id}).encode()
        elif action == 'catalogue':
            song, offset = self.match(index, facts)
            body = json.dumps(found_answer(tag_id, song, offset) if song else
                              {'matches': [], 'timestamp': int(time.time() * 1000),
                               'timezone': 'Europe/Paris', 'tagid': tag_id}, ensure_ascii=False).encode('utf-8')
        elif action in FOUND_SONGS:
            body = json.dumps(found_answer(tag_id, FOUND_SONGS[action]), ensure_ascii=False).encode('utf-8')
            if action == 'foundgz':
                body = gzip.compress(body)
                headers.append(('Content-Encoding', 'gzip'))
        elif action == '429':
            status = '429 Too Many Requests'
            body = b'{"error":"rate limited"}'
        elif action == '500':
            status = '500 Internal Server Error'
            body = b'{"error":"internal"}'
        elif action == 'notjson':
            headers = [('Content-Type', 'text/html')]
            body = b'<html><body>Service busy</body></html>'
        elif action == 'silence':
            tls.settimeout(60)
            try:
                while tls.recv(4096):
                    pass
            except (OSError, ssl.SSLError):
                pass
            self.log(event='silence-ended', index=index)
            return
        else:
            raise ValueError('unknown action ' + action)
        head = 'HTTP/1.1 %s\r\n' % status
        head += ''.join('%s: %s\r\n' % h for h in headers)
        head += 'Content-Length: %d\r\nConnection: close\r\n\r\n' % len(body)
        try:
            tls.sendall(head.encode('latin-1') + body)
            self.log(event='answered', index=index, action=action)
        except (OSError, ssl.SSLError) as error:
            self.log(event='answer-failed', index=index, action=action, error=str(error))


def read_head(sock):
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk
        if len(data) > 1 << 20:
            raise ValueError('head too long')
    return data


def mint_certificate(ca_dir, certs_dir, host):
    """A server certificate for host, signed by the test CA, for the key made with the CA."""
    key = os.path.join(ca_dir, 'server.key')
    csr = os.path.join(certs_dir, host + '.csr')
    cert = os.path.join(certs_dir, host + '.pem')
    ext = os.path.join(certs_dir, host + '.ext')
    with open(ext, 'w') as f:
        f.write('basicConstraints=critical,CA:FALSE\n'
                'keyUsage=critical,digitalSignature,keyEncipherment\n'
                'extendedKeyUsage=serverAuth\n'
                'subjectAltName=DNS:%s\n' % host)
    quiet = {'stdout': subprocess.DEVNULL, 'stderr': subprocess.DEVNULL, 'check': True}
    subprocess.run(['openssl', 'req', '-new', '-key', key, '-subj', '/CN=' + host, '-out', csr], **quiet)
    subprocess.run(['openssl', 'x509', '-req', '-in', csr, '-CA', os.path.join(ca_dir, 'ca.pem'),
                    '-CAkey', os.path.join(ca_dir, 'ca.key'), '-set_serial', str(int(time.time() * 1000)),
                    '-days', '2', '-sha256', '-extfile', ext, '-out', cert + '.tmp'], **quiet)
    os.rename(cert + '.tmp', cert)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--ca', required=True)
    parser.add_argument('--certs', required=True)
    parser.add_argument('--script', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--port-file', required=True)
    parser.add_argument('--catalogue', help='the index of catalogue/index.py, for the catalogue action')
    Service(parser.parse_args()).serve()


if __name__ == '__main__':
    main()
