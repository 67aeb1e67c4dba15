// Photos with more pixels than the page takes in whole: with Scale down ticked they
// are scaled to the size --max-side gives them, and a valid one is never called
// damaged; a picture address that names no file is answered in words.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Readable } from 'node:stream';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage, servePage, temporaryFolder, waitForState } from './harness.mjs';

let server;
let chromium;
let folder;

// A `width` x `height` JPEG of gradients, made by cjpeg from rows written one at
// a time, so that its hundreds of megabytes of pixels are never held here.
async function gradientJpeg(name, width, height, progressive) {
  const file = path.join(folder, name);
  const encoder = spawn('cjpeg', [...(progressive ? ['-progressive'] : []), '-quality', '80', '-outfile', file],
    { stdio: ['pipe', 'ignore', 'inherit'] });
  const ended = new Promise((resolve, reject) => {
    encoder.on('exit', (status) => (status === 0 ? resolve() : reject(new Error(`cjpeg ended with status ${status}`))));
  });
  function* rows() {
    yield Buffer.from(`P6 ${width} ${height} 255\n`, 'latin1');
    const row = Buffer.alloc(width * 3);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        row[3 * x] = Math.floor((x * 255) / width);
        row[3 * x + 1] = Math.floor((y * 255) / height);
        row[3 * x + 2] = (x + y) % 256;
      }
      yield row;
    }
  }
  Readable.from(rows()).pipe(encoder.stdin);
  await ended;
  return file;
}

before(async () => {
  folder = temporaryFolder('strandel-large-pictures-');
  server = await servePage();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  server?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

async function choose(file, query) {
  const opened = await openPage(chromium.browser, `${server.origin}/${query}`);
  await (await opened.page.$('#picture-file')).uploadFile(file);
  return opened;
}

const photos = [
  { name: 'photo.jpg', width: 12000, height: 9000, progressive: false, scaled: [512, 384] },
  { name: 'progressive.jpg', width: 16384, height: 16384, progressive: true, scaled: [512, 512] },
];

for (const photo of photos) {
  test(`${photo.name}, ${photo.width} × ${photo.height}, is scaled with Scale down ticked and too large without`, async () => {
    const file = await gradientJpeg(photo.name, photo.width, photo.height, photo.progressive);
    const scaled = await choose(file, '?iterations=1&max-side=512');
    await waitForState(scaled.page, 'done');
    assert.deepEqual(await scaled.page.$eval('#picture', (canvas) => [canvas.width, canvas.height]), photo.scaled);
    assert.deepEqual(scaled.problems, []);
    await scaled.close();

    const whole = await choose(file, '?iterations=1&max-side=0');
    await waitForState(whole.page, 'error');
    const shown = await whole.page.$eval('#error', (element) => element.textContent);
    assert.match(shown, /too large/);
    assert.doesNotMatch(shown, /damaged/);
    await whole.close();
  });
}

test('a picture address whose escape stands for no character is answered in words', async () => {
  // The address %E0.png: an escape of a byte that begins no character.
  const opened = await openPage(chromium.browser, `${server.origin}/?picture=${encodeURIComponent('%E0.png')}`);
  await waitForState(opened.page, 'error', 30_000);
  assert.match(await opened.page.$eval('#error', (element) => element.textContent), /%E0\.png could not be loaded: the site answered 404/);
  assert.deepEqual(opened.problems, []);
  await opened.close();
});
