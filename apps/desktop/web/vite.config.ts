import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

// Fixed when the page is built: shown in the settings' About tab.
function buildSha(): string {
  try {
    return execFileSync('git', ['rev-parse', '--short', 'HEAD'], { encoding: 'utf8' }).trim();
  } catch {
    return 'unknown';
  }
}
const appConfig = JSON.parse(readFileSync(new URL('./app-config.json', import.meta.url), 'utf8')) as { identity: { website: string } };

// Libraries that every view needs go into one shared module that index.html preloads.
const LIBRARY = /node_modules\/(react|react-dom|scheduler|@mui|@emotion|@babel\/runtime|react-is|react-transition-group|clsx|prop-types|hoist-non-react-statics|stylis)\//;

export default defineConfig(({ mode }) => ({
  plugins: [react()],
  // Only a plain-browser build may fall back to the demo back end; the desktop build never does.
  define: {
    __TARNVIK_BROWSER_DEMO__: JSON.stringify(mode === 'demo'),
    __TARNVIK_BUILD_SHA__: JSON.stringify(buildSha()),
    __TARNVIK_BUILD_TIME__: JSON.stringify(new Date().toISOString().slice(0, 16).replace('T', ' ')),
    __TARNVIK_WEBSITE__: JSON.stringify(appConfig.identity.website),
  },
  base: '/',
  server: { port: 5173, strictPort: true, host: '127.0.0.1' },
  build: {
    target: 'es2022',
    // Fonts and icons stay files so the style sheet only names assets by path.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2000,
    rollupOptions: {
      output: {
        manualChunks(id) {
          if (LIBRARY.test(id)) return 'vendor';
          return undefined;
        },
      },
    },
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
    setupFiles: ['src/test-setup.ts'],
    // a loaded machine can take seconds to transform a lazily imported module
    testTimeout: 30000,
  },
}));
