// The page runs the console program's engine: for the same picture, count and
// seed its SVG is the console's "out.svg" byte for byte and its canvas shows the
// pixels of "out.bmp", whether the picture comes as the BMP or as a PNG.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  bitmap24Pixels, bitmap32Pixels, canvasPixels, consoleOutputs, encodePng, launchBrowser,
  consoleProgram, openPage, repoRoot, servePage, temporaryFolder, waitForState,
} from './harness.mjs';

const kBitmap = path.join(repoRoot, 'examples/monalisa-256.bmp');
const kLargeBitmap = path.join(repoRoot, 'examples/monalisa-512.bmp');
const kSeed = 7;
const kIterations = 500;

let server;
let chromium;
let expected;
let pngFile;

before(async () => {
  const folder = temporaryFolder('strandel-png-');
  pngFile = path.join(folder, 'monalisa-256.png');
  fs.writeFileSync(pngFile, encodePng(bitmap24Pixels(fs.readFileSync(kBitmap))));
  server = await servePage([kBitmap, kLargeBitmap]);
  chromium = await launchBrowser();
  expected = consoleOutputs(kBitmap, kIterations, kSeed);
});

after(async () => {
  await chromium?.close();
  server?.close();
  if (pngFile) fs.rmSync(path.dirname(pngFile), { recursive: true, force: true });
});

async function assertSameAsConsole({ page, download }, pictureName) {
  await waitForState(page, 'done');
  const svg = await download('download-svg');
  assert.equal(svg.name, `${pictureName}-strokes.svg`);
  assert.equal(svg.bytes.toString('latin1'), expected.svg.toString('latin1'));
  const shown = await canvasPixels(page);
  const written = bitmap32Pixels(expected.bitmap);
  assert.deepEqual([shown.width, shown.height], [written.width, written.height]);
  assert.ok(Buffer.compare(Buffer.from(shown.pixels.buffer), Buffer.from(written.pixels.buffer)) === 0,
    'the canvas differs from out.bmp');
}

test('a BMP linked by address runs at once and matches the console program', async () => {
  const query = `picture=${server.picturePath(kBitmap)}&seed=${kSeed}&iterations=${kIterations}`;
  const opened = await openPage(chromium.browser, `${server.origin}/?${query}`);
  await assertSameAsConsole(opened, 'monalisa-256');
  assert.deepEqual(opened.problems, []);
  await opened.close();
});

test('a PNG of the same pixels, chosen in the form, matches the console program', async () => {
  const opened = await openPage(chromium.browser, `${server.origin}/`);
  const { page, problems } = opened;
  await page.$eval('#seed', (input, seed) => { input.value = seed; }, String(kSeed));
  await page.$eval('#iterations', (input, count) => { input.value = count; }, String(kIterations));
  const chooser = await page.$('#picture-file');
  await chooser.uploadFile(pngFile);
  await assertSameAsConsole(opened, 'monalisa-256');

  // The PNG download holds the picture the canvas shows.
  const png = await opened.download('download-png');
  assert.equal(png.name, 'monalisa-256-strokes.png');
  const same = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes]), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    const decoded = canvas.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height).data;
    const shown = document.getElementById('picture');
    const onPage = shown.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
    return decoded.length === onPage.length && decoded.every((value, i) => value === onPage[i]);
  }, png.bytes.toString('base64'));
  assert.ok(same, 'the downloaded PNG differs from the canvas');
  assert.deepEqual(problems, []);
  await opened.close();
});

const consoleScalesDown = execFileSync(consoleProgram, ['--help'], { encoding: 'utf8' }).includes('--max-side');

test('a picture scaled down by the page matches the console program with --max-side',
  { skip: !consoleScalesDown && 'the console program has no --max-side yet' }, async () => {
    const maxSide = 200;
    const query = `picture=${server.picturePath(kLargeBitmap)}&seed=${kSeed}&iterations=${kIterations}&max-side=${maxSide}`;
    const opened = await openPage(chromium.browser, `${server.origin}/?${query}`);
    await waitForState(opened.page, 'done');
    const svg = await opened.download('download-svg');
    const scaled = consoleOutputs(kLargeBitmap, kIterations, kSeed, ['--max-side', String(maxSide)]);
    assert.equal(svg.bytes.toString('latin1'), scaled.svg.toString('latin1'));
    await opened.close();
  });
