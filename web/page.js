// The page: settings, the picture as it grows, downloads. The engine runs in
// worker.js; this side only talks to it and shows what it sends back.
'use strict';

// The rate shown is taken over about this many milliseconds of running.
const kRateWindow = 1000;

const elements = Object.fromEntries(
  ['drop-zone', 'picture-file', 'picture-name', 'iterations', 'until-stopped', 'seed', 'random-seed',
   'scale-down', 'max-side', 'start', 'pause', 'resume', 'stop', 'error', 'picture', 'iteration',
   'rate', 'strokes', 'distance', 'download-svg', 'download-png']
    .map((id) => [id, document.getElementById(id)]));

let worker = startWorker();
let picture = null;  // { file, name } of the chosen picture
let current = null;  // the run: settings, the last progress, the final snapshot once done
const snapshotRequests = new Map();
let nextSnapshotId = 1;

function setState(state) {
  document.body.dataset.state = state;
  const live = state === 'running' || state === 'paused';
  elements.start.disabled = !picture || state === 'loading';
  elements.pause.disabled = state !== 'running';
  elements.pause.hidden = state === 'paused';
  elements.resume.hidden = state !== 'paused';
  elements.stop.disabled = !live;
  const downloadable = live || (state === 'done' && current);
  for (const link of [elements['download-svg'], elements['download-png']]) {
    link.setAttribute('aria-disabled', String(!downloadable));
  }
}

function showError(message) {
  elements.error.textContent = message;
  elements.error.hidden = false;
  setState('error');
}

function randomSeed() {
  return crypto.getRandomValues(new Uint32Array(1))[0];
}

// A whole number from 0 to 4294967295, or null.
function parseSeed(text) {
  if (!/^\d{1,10}$/.test(text.trim())) return null;
  const value = Number(text);
  return value <= 0xffffffff ? value : null;
}

function settings() {
  let seed = parseSeed(elements.seed.value);
  if (seed === null) {
    if (elements.seed.value.trim() !== '') {
      showError('The seed must be a whole number from 0 to 4294967295; leave it empty for a random one.');
      return null;
    }
    seed = randomSeed();
    elements.seed.value = String(seed);
  }
  const iterations = elements['until-stopped'].checked ? null : Math.max(0, Math.floor(Number(elements.iterations.value) || 0));
  const maxSide = elements['scale-down'].checked ? Math.max(1, Math.floor(Number(elements['max-side'].value) || 0)) : 0;
  return { seed, iterations, maxSide };
}

function start() {
  if (!picture) return;
  const chosen = settings();
  if (!chosen) return;
  elements.error.hidden = true;
  current = { ...chosen, name: picture.name, rateSamples: [], final: null };
  for (const id of ['iteration', 'rate', 'strokes', 'distance']) elements[id].textContent = '–';
  setState('loading');
  worker.postMessage({ type: 'start', file: picture.file, ...chosen });
}

function choosePicture(file, name) {
  picture = { file, name };
  elements['picture-name'].textContent = name;
  start();
}

function startWorker() {
  const started = new Worker('worker.js');
  started.onmessage = onWorkerMessage;
  // An engine that failed (out of memory, say) cannot go on; the next run gets a fresh one.
  started.onerror = (event) => {
    event.preventDefault();
    showError(`The engine stopped: ${event.message || 'the browser gave no reason'}. Try a smaller picture.`);
    started.terminate();
    snapshotRequests.clear();
    worker = startWorker();
  };
  return started;
}

function onWorkerMessage(event) {
  const message = event.data;
  switch (message.type) {
    case 'started':
      elements.picture.width = message.width;
      elements.picture.height = message.height;
      fitCanvas(message.width, message.height);
      showProgress(message);
      setState('running');
      break;
    case 'progress':
      showProgress(message);
      break;
    case 'paused':
      showProgress(message);
      setState('paused');
      break;
    case 'snapshot':
      snapshotRequests.get(message.id)?.(message);
      snapshotRequests.delete(message.id);
      break;
    case 'done':
      current.final = message;
      showProgress(message);
      showAverageRate(message);
      for (const resolve of snapshotRequests.values()) resolve(message);
      snapshotRequests.clear();
      setState('done');
      break;
    case 'error':
      showError(message.message);
      break;
  }
}

// Small pictures are shown at a whole multiple of their size, so strokes stay
// crisp, and not so large that the figures below leave the screen.
function fitCanvas(width, height) {
  const room = Math.min(elements.picture.parentElement.clientWidth || 512, 512);
  const zoom = Math.max(1, Math.floor(room / Math.max(width, height)));
  elements.picture.style.width = `${width * zoom}px`;
  elements.picture.style.aspectRatio = `${width} / ${height}`;
}

function showProgress(message) {
  const context = elements.picture.getContext('2d');
  context.putImageData(new ImageData(message.pixels, elements.picture.width), 0, 0);
  const total = current.iterations === null ? '' : ` / ${current.iterations.toLocaleString('en')}`;
  elements.iteration.textContent = message.iteration.toLocaleString('en') + total;
  elements.strokes.textContent = message.strokes.toLocaleString('en');
  elements.distance.textContent = message.iteration > 0 ? message.distance.toLocaleString('en') : '–';
  const samples = current.rateSamples;
  samples.push({ iteration: message.iteration, time: message.runningTime });
  while (samples.length > 2 && message.runningTime - samples[1].time >= kRateWindow) samples.shift();
  const first = samples[0];
  if (message.runningTime > first.time) {
    const rate = ((message.iteration - first.iteration) * 1000) / (message.runningTime - first.time);
    elements.rate.textContent = `${rate.toFixed(0)} iterations/s`;
  }
}

function showAverageRate(message) {
  if (message.runningTime <= 0) return;
  const rate = (message.iteration * 1000) / message.runningTime;
  elements.rate.textContent = `${rate.toFixed(1)} iterations/s on average`;
}

// The picture and curves as they stand now: the final ones once the run is over.
function snapshot() {
  if (current?.final) return Promise.resolve(current.final);
  const id = nextSnapshotId++;
  return new Promise((resolve) => {
    snapshotRequests.set(id, resolve);
    worker.postMessage({ type: 'snapshot', id });
  });
}

function baseName() {
  return current.name.replace(/\.[^.]*$/, '') || 'picture';
}

function save(blob, fileName) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

async function download(event, kind) {
  event.preventDefault();
  if (event.currentTarget.getAttribute('aria-disabled') === 'true') return;
  const shot = await snapshot();
  if (kind === 'svg') {
    save(new Blob([shot.svg], { type: 'image/svg+xml' }), `${baseName()}-strokes.svg`);
    return;
  }
  const canvas = new OffscreenCanvas(shot.width, shot.height);
  canvas.getContext('2d').putImageData(new ImageData(shot.pixels, shot.width, shot.height), 0, 0);
  save(await canvas.convertToBlob({ type: 'image/png' }), `${baseName()}-strokes.png`);
}

elements['download-svg'].addEventListener('click', (event) => download(event, 'svg'));
elements['download-png'].addEventListener('click', (event) => download(event, 'png'));
elements.start.addEventListener('click', start);
elements.pause.addEventListener('click', () => {
  worker.postMessage({ type: 'pause' });
  elements.pause.disabled = true;
});
elements.resume.addEventListener('click', () => {
  worker.postMessage({ type: 'resume' });
  setState('running');
});
elements.stop.addEventListener('click', () => worker.postMessage({ type: 'stop' }));
elements['random-seed'].addEventListener('click', () => {
  elements.seed.value = String(randomSeed());
});
elements['until-stopped'].addEventListener('change', () => {
  elements.iterations.disabled = elements['until-stopped'].checked;
});
elements['scale-down'].addEventListener('change', () => {
  elements['max-side'].disabled = !elements['scale-down'].checked;
});
elements['picture-file'].addEventListener('change', () => {
  const file = elements['picture-file'].files[0];
  if (file) choosePicture(file, file.name);
});

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  elements['drop-zone'].classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) elements['drop-zone'].classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  elements['drop-zone'].classList.remove('dragging');
  const file = event.dataTransfer.files[0];
  if (file) choosePicture(file, file.name);
});

// ?picture=ADDRESS&seed=N&iterations=N&max-side=N links a run; with a picture it starts at once.
async function startFromAddress() {
  const parameters = new URLSearchParams(location.search);
  if (parameters.has('seed')) elements.seed.value = parameters.get('seed');
  if (parameters.has('iterations')) elements.iterations.value = parameters.get('iterations');
  if (parameters.has('max-side')) {
    const maxSide = Number(parameters.get('max-side'));
    elements['scale-down'].checked = maxSide > 0;
    elements['max-side'].disabled = maxSide <= 0;
    if (maxSide > 0) elements['max-side'].value = String(maxSide);
  }
  const address = parameters.get('picture');
  if (!address) return;
  const url = new URL(address, location.href);
  if (url.origin !== location.origin) {
    showError(`The picture address ${address} is not on this site; only pictures from ${location.origin} can be loaded by address.`);
    return;
  }
  let name = url.pathname.split('/').pop();
  try {
    name = decodeURIComponent(name);
  } catch {
    // Escapes that stand for no character (%E0 alone) are shown as written.
  }
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    showError(`The picture ${name} could not be loaded: ${error.message}.`);
    return;
  }
  if (!response.ok) {
    showError(`The picture ${name} could not be loaded: the site answered ${response.status} ${response.statusText}.`);
    return;
  }
  choosePicture(await response.blob(), name);
}

setState('idle');
startFromAddress();
