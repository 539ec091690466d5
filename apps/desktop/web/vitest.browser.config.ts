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
  },
});
