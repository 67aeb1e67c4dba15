// Iterations per second of the page in headless Chromium against the console
// program on one thread, same picture and seed, measured in turns:
//   node web/test/benchmark.mjs [picture.bmp] [iterations] [rounds]
// Needs scripts/build-web and the console program in build/.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { consoleProgram, launchBrowser, openPage, repoRoot, servePage, temporaryFolder, waitForState } from './harness.mjs';

const picture = path.resolve(process.argv[2] ?? path.join(repoRoot, 'examples/monalisa-256.bmp'));
const iterations = Number(process.argv[3] ?? 1000);
const rounds = Number(process.argv[4] ?? 3);
const seed = 7;

async function pageRate(browser, server) {
  const query = `picture=${server.picturePath(picture)}&seed=${seed}&iterations=${iterations}&max-side=0`;
  const opened = await openPage(browser, `${server.origin}/?${query}`);
  await waitForState(opened.page, 'done', 30 * 60_000);
  // The page's own average over the time the engine ran, decoding left out.
  const shown = await opened.page.$eval('#rate', (element) => element.textContent);
  await opened.close();
  return Number(shown.match(/[\d.]+/)[0]);
}

function consoleRate() {
  const folder = temporaryFolder('strandel-bench-');
  const started = process.hrtime.bigint();
  execFileSync(consoleProgram, [picture, String(iterations), '--seed', String(seed), '--threads', '1'],
    { cwd: folder, stdio: 'ignore' });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return iterations / seconds;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await servePage([picture]);
const chromium = await launchBrowser();
const pageRates = [];
const consoleRates = [];
try {
  console.log(`${path.basename(picture)}, ${iterations} iterations, seed ${seed}`);
  for (let round = 1; round <= rounds; round++) {
    pageRates.push(await pageRate(chromium.browser, server));
    consoleRates.push(consoleRate());
    const ratio = consoleRates.at(-1) / pageRates.at(-1);
    console.log(`round ${round}: page ${pageRates.at(-1).toFixed(1)} it/s, console --threads 1 ${consoleRates.at(-1).toFixed(1)} it/s, console/page ${ratio.toFixed(2)}`);
  }
  const pageMedian = median(pageRates);
  const consoleMedian = median(consoleRates);
  console.log(`median: page ${pageMedian.toFixed(1)} it/s, console --threads 1 ${consoleMedian.toFixed(1)} it/s, console/page ${(consoleMedian / pageMedian).toFixed(2)}`);
} finally {
  await chromium.close();
  server.close();
}
