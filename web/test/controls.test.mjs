// Pausing loses and changes nothing; stopping ends the run where it stands, and a
// download in the middle of a run holds the curves accepted so far.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { consoleOutputs, launchBrowser, openPage, repoRoot, servePage, waitForState } from './harness.mjs';

const kBitmap = path.join(repoRoot, 'examples/monalisa-256.bmp');
const kSeed = 7;

let server;
let chromium;

before(async () => {
  server = await servePage([kBitmap]);
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  server?.close();
});

function shownIteration(page) {
  return page.$eval('#iteration', (element) => Number(element.textContent.split('/')[0].replace(/,/g, '')));
}

async function waitForIteration(page, least) {
  await page.waitForFunction((wanted) => {
    const shown = Number(document.getElementById('iteration').textContent.split('/')[0].replace(/,/g, ''));
    return shown >= wanted;
  }, { timeout: 60_000, polling: 20 }, least);
}

function paths(svg) {
  return svg.toString('latin1').match(/<path [^>]*\/>/g) ?? [];
}

// Runs until stopped, so that no pause comes too late however fast the engine is.
async function startUntilStopped(page) {
  await page.click('#until-stopped');
  await (await page.$('#picture-file')).uploadFile(kBitmap);
}

test('pausing and resuming give the same result as an uninterrupted run', async () => {
  const opened = await openPage(chromium.browser, `${server.origin}/?seed=${kSeed}`);
  const { page } = opened;
  await startUntilStopped(page);
  for (const least of [1, 150, 300]) {
    await waitForIteration(page, least);
    await page.click('#pause');
    await waitForState(page, 'paused');
    const paused = await shownIteration(page);
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(await shownIteration(page), paused, 'a paused run went on');
    // A download while paused holds the curves of the iterations run so far.
    const svg = (await opened.download('download-svg')).bytes;
    assert.equal(svg.toString('latin1'), consoleOutputs(kBitmap, paused, kSeed).svg.toString('latin1'));
    await page.click('#resume');
  }
  await waitForIteration(page, 450);
  await page.click('#stop');
  await waitForState(page, 'done');
  const stoppedAt = await shownIteration(page);
  const svg = (await opened.download('download-svg')).bytes;
  assert.equal(svg.toString('latin1'), consoleOutputs(kBitmap, stoppedAt, kSeed).svg.toString('latin1'));
  await opened.close();
});

test('a download mid-run holds a prefix of the curves, and stop ends the run where it stands', async () => {
  const opened = await openPage(chromium.browser, `${server.origin}/?seed=${kSeed}`);
  const { page } = opened;
  await startUntilStopped(page);
  await waitForIteration(page, 200);
  const early = (await opened.download('download-svg')).bytes;
  await waitForIteration(page, 400);
  await page.click('#stop');
  await waitForState(page, 'done');
  const stoppedAt = await shownIteration(page);
  const final = (await opened.download('download-svg')).bytes;

  const earlyPaths = paths(early);
  const finalPaths = paths(final);
  assert.ok(earlyPaths.length > 0 && earlyPaths.length < finalPaths.length);
  assert.deepEqual(finalPaths.slice(0, earlyPaths.length), earlyPaths);
  // The run stopped after exactly the iterations it shows.
  assert.equal(final.toString('latin1'), consoleOutputs(kBitmap, stoppedAt, kSeed).svg.toString('latin1'));
  await opened.close();
});
