// The engine's kernel tests, compiled to WebAssembly as the page's engine is,
// run in Node.js.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { repoRoot } from './harness.mjs';

test('the WebAssembly kernel passes the tests the console program\'s kernel passes', () => {
  const checks = spawnSync(process.execPath, [path.join(repoRoot, 'build-web/web/kernel-tests.js')], { encoding: 'utf8' });
  assert.equal(checks.status, 0, checks.stdout + checks.stderr);
});
