// What the browser tests share: the page served by scripts/serve-web, Debian's
// headless Chromium driven by puppeteer-core, downloads caught in a folder, and
// the console program's outputs for the same picture and seed.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const pageDir = path.join(repoRoot, 'build-web/page');
export const consoleProgram = path.join(repoRoot, 'build/strandel');

// The machine has no network: nothing Chromium would fetch for itself may start.
const kChromiumFlags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export function temporaryFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// scripts/serve-web on a free port. `pictures` are copied into a folder of the
// served page for the run, as a site would host them; close() removes it.
export async function servePage(pictures = []) {
  const pictureFolder = fs.mkdtempSync(path.join(pageDir, 'test-pictures-'));
  for (const picture of pictures) fs.copyFileSync(picture, path.join(pictureFolder, path.basename(picture)));
  const server = spawn(path.join(repoRoot, 'scripts/serve-web'), ['0'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    let output = '';
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const match = output.match(/port (\d+)/);
      if (match) resolve(Number(match[1]));
    });
    server.on('exit', (status) => reject(new Error(`scripts/serve-web ended with status ${status}`)));
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    picturePath: (picture) => `${path.basename(pictureFolder)}/${path.basename(picture)}`,
    close() {
      server.kill();
      fs.rmSync(pictureFolder, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const profile = temporaryFolder('strandel-chromium-');
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    args: [...kChromiumFlags, `--user-data-dir=${profile}`],
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page in a browser context of its own, whose downloads land in a folder of
// their own under names of their own; close() ends both.
export async function openPage(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const downloads = temporaryFolder('strandel-downloads-');
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior',
    { behavior: 'allowAndName', downloadPath: downloads, browserContextId: context.id, eventsEnabled: true });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(url);
  return {
    page,
    problems,
    // Clicks a download link; the name the page gave the file and its bytes.
    async download(id) {
      const saved = new Promise((resolve, reject) => {
        let started = null;
        const timer = setTimeout(() => finish(reject, new Error(`#${id} saved no file`)), 30_000);
        const begin = (event) => { started = event; };
        const progress = (event) => {
          if (started === null || event.guid !== started.guid) return;
          if (event.state === 'completed') finish(resolve, started);
          if (event.state === 'canceled') finish(reject, new Error(`the download from #${id} was cancelled`));
        };
        function finish(settle, value) {
          clearTimeout(timer);
          session.off('Browser.downloadWillBegin', begin);
          session.off('Browser.downloadProgress', progress);
          settle(value);
        }
        session.on('Browser.downloadWillBegin', begin);
        session.on('Browser.downloadProgress', progress);
      });
      await page.click(`#${id}`);
      const { guid, suggestedFilename } = await saved;
      return { name: suggestedFilename, bytes: fs.readFileSync(path.join(downloads, guid)) };
    },
    async close() {
      await context.close();
      fs.rmSync(downloads, { recursive: true, force: true });
    },
  };
}

export function waitForState(page, state, timeout = 120_000) {
  return page.waitForFunction((wanted) => document.body.dataset.state === wanted, { timeout, polling: 50 }, state);
}

// The canvas's pixels as the engine's packed colours: red, green, blue, zero.
export async function canvasPixels(page) {
  const { width, height, bytes } = await page.$eval('#picture', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i++) binary += String.fromCharCode(data[i]);
    return { width: canvas.width, height: canvas.height, bytes: btoa(binary) };
  });
  const rgba = Buffer.from(bytes, 'base64');
  const pixels = new Uint32Array(width * height);
  for (let i = 0; i < pixels.length; i++) {
    pixels[i] = rgba[4 * i] | (rgba[4 * i + 1] << 8) | (rgba[4 * i + 2] << 16);
  }
  return { width, height, pixels };
}

// The pixels of a 32-bit BMP as the console program writes it: bottom row first,
// blue, green, red, unused.
export function bitmap32Pixels(bytes) {
  const width = bytes.readInt32LE(18);
  const height = bytes.readInt32LE(22);
  const pixels = new Uint32Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = 54 + 4 * ((height - 1 - y) * width + x);
      pixels[y * width + x] = bytes[at + 2] | (bytes[at + 1] << 8) | (bytes[at] << 16);
    }
  }
  return { width, height, pixels };
}

// "out.svg" and "out.bmp" of the console program for the same picture, count and seed.
export function consoleOutputs(picture, iterations, seed, options = []) {
  const folder = temporaryFolder('strandel-console-');
  try {
    execFileSync(consoleProgram, [path.resolve(picture), String(iterations), '--seed', String(seed), ...options],
      { cwd: folder, stdio: 'ignore' });
    return {
      svg: fs.readFileSync(path.join(folder, 'out.svg')),
      bitmap: fs.readFileSync(path.join(folder, 'out.bmp')),
    };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The pixels of a 24-bit bottom-up BMP, read independently of the engine's reader.
export function bitmap24Pixels(bytes) {
  const width = bytes.readInt32LE(18);
  const height = bytes.readInt32LE(22);
  const rowSize = Math.ceil((3 * width) / 4) * 4;
  const pixels = new Uint32Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = 54 + (height - 1 - y) * rowSize + 3 * x;
      pixels[y * width + x] = bytes[at + 2] | (bytes[at + 1] << 8) | (bytes[at] << 16);
    }
  }
  return { width, height, pixels };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const chunk = Buffer.alloc(12 + data.length);
  chunk.writeUInt32BE(data.length, 0);
  chunk.write(type, 4, 'latin1');
  data.copy(chunk, 8);
  chunk.writeUInt32BE(crc32(chunk.subarray(4, 8 + data.length)), 8 + data.length);
  return chunk;
}

// An 8-bit RGB PNG of the pixels. It declares a gamma of 1.0, which a browser
// that applied colour conversion would act on: its pixels must still come out as written.
export function encodePng({ width, height, pixels }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const gamma = Buffer.alloc(4);
  gamma.writeUInt32BE(100000, 0);
  const rows = Buffer.alloc(height * (1 + 3 * width));
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const color = pixels[y * width + x];
      rows.set([color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff], y * (1 + 3 * width) + 1 + 3 * x);
    }
  }
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, pngChunk('IHDR', header), pngChunk('gAMA', gamma),
    pngChunk('IDAT', zlib.deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0))]);
}
