// Runs the engine off the page's thread: decodes the picture, runs iterations in
// short slices so that pause, stop and snapshot requests get through between
// them, and sends the picture back a few times a second.
'use strict';

importScripts('strandel-engine.js');

// About one in four of the page's frames: enough to watch it grow, little copying.
const kFrameInterval = 100;
// Long enough to make the hand-over cost nothing, short enough to answer at once.
const kSliceDuration = 20;
// Decoded pictures live in the module's memory, at 4 bytes a pixel, beside the search.
const kLargestDecodedPixelCount = 100_000_000;

// SearchStartError's tooLarge and outOfMemory: scaling the picture down helps.
const kTooLarge = 2;
const kOutOfMemory = 3;

// The engine's words for a SearchStartError, with what this browser allows.
function startError(error, target) {
  const words = engine.UTF8ToString(engine._strandel_start_error_text(error));
  const size = `${target.width} × ${target.height} pixels`;
  let advice = '';
  if (error === kTooLarge) {
    const largest = Math.floor(engine._strandel_largest_searchable_pixel_count());
    advice = ` At most ${largest.toLocaleString('en')} pixels fit in this browser: scale it down.`;
  } else if (error === kOutOfMemory) {
    advice = ' Scale the picture down.';
  }
  return `The search could not start for ${size}: ${words}.${advice}`;
}

const engineReady = createStrandelEngine();
let engine = null;

// The run under way, or null.
let run = null;
// Hands the next slice over without the clamping that nested timers get.
const sliceChannel = new MessageChannel();
sliceChannel.port1.onmessage = runSlice;

self.onmessage = async (event) => {
  try {
    await handle(event.data);
  } catch (error) {
    // An abort in the engine ends it: raised again outside the promise, it reaches
    // the page as the worker's error event.
    setTimeout(() => {
      throw error;
    });
  }
};

async function handle(message) {
  engine = engine || (await engineReady);
  switch (message.type) {
    case 'start':
      await start(message);
      break;
    case 'pause':
      // Between two slices: the picture and counts sent now are where it stopped.
      if (run && !run.paused) {
        run.paused = true;
        const pixels = pictureBytes();
        postMessage({ type: 'paused', ...progress(), pixels }, [pixels.buffer]);
      }
      break;
    case 'resume':
      if (run && run.paused) {
        run.paused = false;
        scheduleSlice();
      }
      break;
    case 'stop':
      if (run) finish();
      break;
    case 'snapshot':
      if (run) {
        const current = snapshot();
        postMessage({ type: 'snapshot', id: message.id, ...current }, [current.pixels.buffer]);
      }
      break;
  }
}

class PictureError extends Error {}

async function start(message) {
  if (run) {
    engine._strandel_stop(run.search);
    run = null;
  }
  let picture;
  try {
    picture = await decode(message.file, message.maxSide);
  } catch (error) {
    const words = error instanceof PictureError ? error.message : `The picture could not be read: ${error.message}`;
    postMessage({ type: 'error', message: words });
    return;
  }
  const target = scaled(picture, message.maxSide);
  const search = startSearch(target, message.seed);
  if (!search) return;
  run = {
    search,
    width: target.width,
    height: target.height,
    seed: message.seed,
    // null: until stopped.
    iterations: message.iterations,
    iteration: 0,
    distance: 0,
    paused: false,
    runningTime: 0,
    lastFrame: 0,
  };
  postMessage({
    type: 'started',
    width: target.width,
    height: target.height,
    sourceWidth: picture.width,
    sourceHeight: picture.height,
    ...progress(),
    pixels: pictureBytes(),
  });
  if (run.iterations === 0) {
    finish();
  } else {
    scheduleSlice();
  }
}

function scheduleSlice() {
  sliceChannel.port2.postMessage(null);
}

function runSlice() {
  if (!run || run.paused) return;
  const sliceStart = performance.now();
  let now = sliceStart;
  while (now - sliceStart < kSliceDuration && !ended()) {
    run.distance = engine._strandel_run_iteration(run.search);
    run.iteration += 1;
    now = performance.now();
  }
  run.runningTime += now - sliceStart;
  if (ended()) {
    finish();
    return;
  }
  if (now - run.lastFrame >= kFrameInterval) {
    run.lastFrame = now;
    const pixels = pictureBytes();
    postMessage({ type: 'progress', ...progress(), pixels }, [pixels.buffer]);
  }
  scheduleSlice();
}

function ended() {
  return run.iterations !== null && run.iteration >= run.iterations;
}

function finish() {
  const final = snapshot();
  engine._strandel_stop(run.search);
  run = null;
  postMessage({ type: 'done', ...final }, [final.pixels.buffer]);
}

function progress() {
  return {
    iteration: run.iteration,
    distance: run.distance,
    strokes: engine._strandel_accepted_curve_count(run.search),
    runningTime: run.runningTime,
  };
}

function snapshot() {
  return { ...progress(), width: run.width, height: run.height, svg: svgDocument(), pixels: pictureBytes() };
}

// The current picture as canvas pixels: red, green, blue, opaque.
function pictureBytes() {
  const count = run.width * run.height;
  const address = engine._strandel_current_picture(run.search);
  const pixels = new Uint32Array(engine.HEAPU32.buffer, address, count).slice();
  for (let i = 0; i < count; i++) pixels[i] |= 0xff000000;
  return new Uint8ClampedArray(pixels.buffer);
}

function svgDocument() {
  const lengthAddress = engine._strandel_malloc(4);
  const address = engine._strandel_encode_svg(run.search, lengthAddress);
  const length = engine.HEAP32[lengthAddress >> 2];
  engine._strandel_free(lengthAddress);
  if (!address) throw new Error('out of memory for the SVG document');
  const text = new TextDecoder().decode(engine.HEAPU8.subarray(address, address + length));
  engine._strandel_free(address);
  return text;
}

// Pictures come in as { width, height, address } in the module's memory; one to
// be scaled to `maxSide` (0 for none) may come in scaled already.
async function decode(file, maxSide) {
  const head = new Uint8Array(await file.slice(0, 16).arrayBuffer());
  if (head[0] === 0x42 && head[1] === 0x4d) return decodeBitmap(new Uint8Array(await file.arrayBuffer()));
  const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const isPng = png.every((byte, i) => head[i] === byte);
  const isJpeg = head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff;
  if (!isPng && !isJpeg) throw new PictureError('This file is not a picture that can be read here: choose a PNG, JPEG or BMP file.');
  return decodeWithBrowser(file, isPng ? 'PNG' : 'JPEG', maxSide);
}

// The size --max-side gives a picture: its longer side brought down to `maxSide`,
// each side rounded to the nearest pixel and at least one, as the console program
// sizes it; its own size when it fits or `maxSide` is 0.
function shrunkSize(width, height, maxSide) {
  const longer = Math.max(width, height);
  if (!maxSide || longer <= maxSide) return { width, height };
  const side = (length) => Math.max(1, Math.floor((length * maxSide + Math.floor(longer / 2)) / longer));
  return { width: side(width), height: side(height) };
}

// The width and height a PNG's or a JPEG's header declares, or null.
function declaredSize(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length >= 24 && String.fromCharCode(...bytes.subarray(12, 16)) === 'IHDR') {
    return { width: view.getUint32(16), height: view.getUint32(20) };
  }
  // JPEG segments up to the start of the frame, whose marker is one of C0 to CF
  // but for the tables' C4, C8 and CC.
  for (let at = 2; at + 9 <= bytes.length && bytes[at] === 0xff;) {
    const marker = bytes[at + 1];
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { width: view.getUint16(at + 7), height: view.getUint16(at + 5) };
    }
    at += 2 + view.getUint16(at + 2);
  }
  return null;
}

// Why the browser could not decode a file: a header that declares more pixels
// than are read here says it was too large, not damaged.
async function undecodable(file, kind) {
  const size = declaredSize(new Uint8Array(await file.slice(0, 1 << 18).arrayBuffer()));
  if (size && size.width * size.height > kLargestDecodedPixelCount) {
    return new PictureError(`This ${kind} file of ${size.width} × ${size.height} pixels is more than this browser could decode; make it smaller first.`);
  }
  return new PictureError(`This ${kind} file is damaged or ends early and could not be decoded.`);
}

function decodeBitmap(bytes) {
  const view = new DataView(bytes.buffer);
  if (bytes.length < 54) throw new PictureError('This BMP file ends before its header does.');
  const bitsPerPixel = view.getUint16(28, true);
  const width = view.getInt32(18, true);
  const height = view.getInt32(22, true);
  if (bitsPerPixel !== 24) {
    throw new PictureError(`This BMP has ${bitsPerPixel} bits per pixel; only 24-bit BMPs are read. Save it as PNG or as a 24-bit BMP.`);
  }
  if (width <= 0 || height <= 0) {
    throw new PictureError('This BMP has no pixels or stores its rows top-down; only bottom-up 24-bit BMPs are read. Save it as PNG.');
  }
  if (width * height > kLargestDecodedPixelCount) throw tooLarge(width, height);
  const input = engine._strandel_malloc(bytes.length);
  const sizes = engine._strandel_malloc(8);
  engine.HEAPU8.set(bytes, input);
  const address = engine._strandel_read_bitmap(input, bytes.length, kLargestDecodedPixelCount, sizes, sizes + 4);
  const picture = { width: engine.HEAP32[sizes >> 2], height: engine.HEAP32[(sizes >> 2) + 1], address };
  engine._strandel_free(input);
  engine._strandel_free(sizes);
  if (!address) throw new PictureError('This BMP could not be read: its header is damaged or the browser ran out of memory.');
  return picture;
}

async function decodeWithBrowser(file, kind, maxSide) {
  // Exact file pixels: no colour management, no premultiplied alpha.
  const exact = { colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'from-image' };
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, exact);
  } catch {
    throw await undecodable(file, kind);
  }
  if (bitmap.width * bitmap.height > kLargestDecodedPixelCount) {
    // Too many pixels to take in whole: the browser scales the picture to the size
    // --max-side gives it, with a filter of its own instead of the area mean.
    const size = shrunkSize(bitmap.width, bitmap.height, maxSide);
    if (size.width * size.height > kLargestDecodedPixelCount) {
      bitmap.close();
      throw tooLarge(bitmap.width, bitmap.height, ' Tick Scale down to search it smaller.');
    }
    const whole = bitmap;
    bitmap = await createImageBitmap(whole, { ...exact, resizeWidth: size.width, resizeHeight: size.height, resizeQuality: 'high' });
    whole.close();
  }
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const rgba = new Uint32Array(context.getImageData(0, 0, width, height).data.buffer);
  const address = engine._strandel_malloc(width * height * 4);
  if (!address) throw tooLarge(width, height);
  // Transparency is laid over white, with the console program's rounding, so an
  // opaque or a fully transparent pixel is exact; a half-transparent one has been
  // through the canvas's premultiplied store and may be off by a level.
  const pixels = new Uint32Array(engine.HEAPU32.buffer, address, width * height);
  const over = (value, alpha) => Math.floor((value * alpha + 255 * (255 - alpha) + 127) / 255);
  for (let i = 0; i < pixels.length; i++) {
    const pixel = rgba[i];
    const alpha = pixel >>> 24;
    if (alpha === 255) {
      pixels[i] = pixel & 0x00ffffff;
      continue;
    }
    pixels[i] = over(pixel & 0xff, alpha) | (over((pixel >>> 8) & 0xff, alpha) << 8) | (over((pixel >>> 16) & 0xff, alpha) << 16);
  }
  return { width, height, address };
}

function tooLarge(width, height, advice = '') {
  return new PictureError(`The picture is too large: ${width} × ${height} pixels; at most ${kLargestDecodedPixelCount.toLocaleString('en')} pixels are read here.${advice}`);
}

// Takes over the decoded picture's memory.
function scaled(picture, maxSide) {
  if (!maxSide || Math.max(picture.width, picture.height) <= maxSide) return picture;
  const sizes = engine._strandel_malloc(8);
  const address = engine._strandel_scale_down(picture.address, picture.width, picture.height, maxSide, sizes, sizes + 4);
  const result = { width: engine.HEAP32[sizes >> 2], height: engine.HEAP32[(sizes >> 2) + 1], address };
  engine._strandel_free(sizes);
  engine._strandel_free(picture.address);
  return result;
}

// The search keeps its own copy of the target; null after telling the page why not.
function startSearch(target, seed) {
  const errorAddress = engine._strandel_malloc(4);
  const search = target.address ? engine._strandel_start(target.address, target.width, target.height, seed, errorAddress) : 0;
  const error = target.address ? engine.HEAP32[errorAddress >> 2] : kOutOfMemory;
  engine._strandel_free(errorAddress);
  engine._strandel_free(target.address);
  if (!search) {
    postMessage({ type: 'error', message: startError(error, target) });
    return 0;
  }
  return search;
}
