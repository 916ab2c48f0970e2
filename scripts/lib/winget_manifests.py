#!/usr/bin/env python3
"""Writes the three manifest files of a release for the Windows package manager's community
repository (winget-pkgs, manifest schema 1.6.0): version, installer and default locale.

Usage: winget_manifests.py VERSION SETUP_EXE OUT_FOLDER

The installer's address is not known before the release is published: the manifest names it
by the pattern in SONAREL_RELEASE_URL ({version} and {file} filled in), a placeholder unless
that variable is set, and says so in a comment."""
import hashlib
import os
import sys

IDENTIFIER = 'sonarel.sonarel'
MANIFEST_VERSION = '1.6.0'
PLACEHOLDER = 'https://example.invalid/sonarel/releases/download/v{version}/{file}'
SCHEMA = '# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.%s.schema.json\n' % MANIFEST_VERSION


def sha256(path):
    digest = hashlib.sha256()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            digest.update(block)
    return digest.hexdigest().upper()


def manifests(version, setup_name, setup_hash, url_pattern):
    url = url_pattern.format(version=version, file=setup_name)
    head = 'PackageIdentifier: %s\nPackageVersion: %s\n' % (IDENTIFIER, version)
    tail = 'ManifestVersion: %s\n' % MANIFEST_VERSION
    url_note = ('# InstallerUrl: the address of %s once the release is published; replace this\n'
                '# placeholder (or set SONAREL_RELEASE_URL for scripts/package) before submitting.\n' % setup_name
                if url_pattern == PLACEHOLDER else '')
    return {
        IDENTIFIER + '.yaml': SCHEMA.format(kind='version') + head
        + 'DefaultLocale: en-US\nManifestType: version\n' + tail,
        IDENTIFIER + '.installer.yaml': SCHEMA.format(kind='installer') + head
        + 'InstallerType: nullsoft\n'
        'Scope: user\n'
        'InstallModes:\n- interactive\n- silent\n'
        'UpgradeBehavior: install\n'
        # The name of the program's key under HKCU\...\Uninstall, where winget finds it installed.
        'ProductCode: sonarel\n'
        'Commands:\n- sonarel\n'
        'FileExtensions:\n' + ''.join('- %s\n' % e for e in
                                      ('mp3', 'm4a', 'aac', 'wav', 'flac', 'ogg', 'opus', 'wma'))
        + 'Installers:\n'
        '- Architecture: x64\n'
        + ''.join('  ' + line + '\n' for line in url_note.splitlines())
        + '  InstallerUrl: %s\n' % url
        + '  InstallerSha256: %s\n' % setup_hash
        + 'ManifestType: installer\n' + tail,
        IDENTIFIER + '.locale.en-US.yaml': SCHEMA.format(kind='defaultLocale') + head
        + 'PackageLocale: en-US\n'
        'Publisher: sonarel developers\n'
        'PackageName: sonarel\n'
        'License: MIT\n'
        'ShortDescription: Names the song playing near your computer, for keyboard and screen-reader users.\n'
        'Description: Press F5 and sonarel listens through the microphone, asks a recognition service what the '
        'song is, then shows and speaks its title and artist and keeps a history. Every command has a key, and '
        'every change of state is spoken.\n'
        'Tags:\n- accessibility\n- music\n- screen-reader\n- song-recognition\n'
        'ManifestType: defaultLocale\n' + tail,
    }


def main():
    version, setup, out = sys.argv[1:4]
    pattern = os.environ.get('SONAREL_RELEASE_URL') or PLACEHOLDER
    os.makedirs(out, exist_ok=True)
    for name, text in manifests(version, os.path.basename(setup), sha256(setup), pattern).items():
        with open(os.path.join(out, name), 'w', encoding='utf-8', newline='\n') as f:
            f.write(text)


if __name__ == '__main__':
    main()
