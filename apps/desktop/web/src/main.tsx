import './fonts/fonts.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { inDesktopShell, installDemoBackend } from './api/ipc';
import { setLocale, storedLocale } from './i18n/i18n';
import { LOCALE_KEY } from './settings/keys';
import { readStored } from './settings/storage';

async function start() {
  // A plain-browser build answers from sample data; the desktop build has no such path.
  if (__TARNVIK_BROWSER_DEMO__ && !inDesktopShell()) {
    const { demoBackend } = await import('./demo/demoBackend');
    installDemoBackend(demoBackend);
  }
  // The stored language is applied before the first render; any failure leaves English.
  try {
    await setLocale(storedLocale(readStored<string | null>(LOCALE_KEY, null, (t) => t)));
  } catch {
    // English stays current
  }
  document.documentElement.lang = storedLocale(readStored<string | null>(LOCALE_KEY, null, (t) => t)) === 'zh-Hans' ? 'zh-Hans' : 'en';
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

void start();
