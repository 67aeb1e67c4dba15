// The engine's WebAssembly forms (vector and whole-number pixel terms) against
// its reference forms, run in Node.js as the page's engine is compiled.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { repoRoot } from './harness.mjs';

test('the WebAssembly forms of the pixel terms and term changes match the reference forms', () => {
  const checks = spawnSync(process.execPath, [path.join(repoRoot, 'build-web/web/engine-checks.js')], { encoding: 'utf8' });
  assert.equal(checks.status, 0, checks.stdout + checks.stderr);
});
