import { defineConfig } from 'vitest/config';

// Browser tests drive the built page in headless chromium; one page server for the whole run.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/browser/global-setup.ts'],
    testTimeout: 60000,
    hookTimeout: 120000,
    fileParallelism: true,
    // each worker drives its own chromium; more than four starve the window tests that ctest runs alongside
    maxWorkers: 4,
    // A page under a loaded machine can take seconds to reach a state: polls wait for it, not one second.
    expect: { poll: { timeout: 15000, interval: 100 } },
  },
});
