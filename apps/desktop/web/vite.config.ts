import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Libraries that every view needs go into one shared module that index.html preloads.
const LIBRARY = /node_modules\/(react|react-dom|scheduler|@mui|@emotion|@babel\/runtime|react-is|react-transition-group|clsx|prop-types|hoist-non-react-statics|stylis)\//;

export default defineConfig(({ mode }) => ({
  plugins: [react()],
  // Only a plain-browser build may fall back to the demo back end; the desktop build never does.
  define: { __TARNVIK_BROWSER_DEMO__: JSON.stringify(mode === 'demo') },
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
