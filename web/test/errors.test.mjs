// What cannot be searched is said on the page in words, never a silent failure.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { encodePng, launchBrowser, openPage, servePage, temporaryFolder, waitForState } from './harness.mjs';

let server;
let chromium;
let folder;

before(async () => {
  folder = temporaryFolder('strandel-bad-pictures-');
  server = await servePage();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  server?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

function file(name, bytes) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, bytes);
  return file;
}

function bitmapHeader({ width, height, bitsPerPixel }) {
  const header = Buffer.alloc(54);
  header.write('BM', 0, 'latin1');
  header.writeUInt32LE(54, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(width, 18);
  header.writeInt32LE(height, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(bitsPerPixel, 28);
  return header;
}

const smallPng = encodePng({ width: 4, height: 4, pixels: new Uint32Array(16).fill(0x336699) });

const chosenFiles = [
  { name: 'notes.txt', bytes: Buffer.from('not a picture at all\n'), says: /not a picture/ },
  { name: 'empty.png', bytes: Buffer.alloc(0), says: /not a picture/ },
  { name: 'cut.png', bytes: smallPng.subarray(0, 40), says: /PNG file is damaged/ },
  { name: 'cut.jpg', bytes: Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 16]), says: /JPEG file is damaged/ },
  { name: 'deep.bmp', bytes: bitmapHeader({ width: 2, height: 2, bitsPerPixel: 32 }), says: /only 24-bit BMPs/ },
  { name: 'top-down.bmp', bytes: bitmapHeader({ width: 2, height: -2, bitsPerPixel: 24 }), says: /top-down/ },
  { name: 'huge.bmp', bytes: bitmapHeader({ width: 60000, height: 60000, bitsPerPixel: 24 }), says: /too large/ },
];

for (const { name, bytes, says } of chosenFiles) {
  test(`choosing ${name} shows why it cannot be searched`, async () => {
    const opened = await openPage(chromium.browser, `${server.origin}/`);
    const { page } = opened;
    await (await page.$('#picture-file')).uploadFile(file(name, bytes));
    await waitForState(page, 'error', 30_000);
    const shown = await page.$eval('#error', (element) => (element.hidden ? '' : element.textContent));
    assert.match(shown, says);
    await opened.close();
  });
}

const addresses = [
  { picture: 'no-such-picture.png', says: /could not be loaded: the site answered 404/ },
  { picture: 'http://example.invalid/picture.png', says: /not on this site/ },
];

for (const { picture, says } of addresses) {
  test(`a picture address ${picture} shows why it cannot be loaded`, async () => {
    const opened = await openPage(chromium.browser, `${server.origin}/?picture=${encodeURIComponent(picture)}`);
    const { page } = opened;
    await waitForState(page, 'error', 30_000);
    assert.match(await page.$eval('#error', (element) => element.textContent), says);
    await opened.close();
  });
}
