import './fonts/fonts.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { setLocale, storedLocale } from './i18n/i18n';
import { LOCALE_KEY } from './settings/keys';
import { readStored } from './settings/storage';

async function start() {
  // The stored language is applied before the first render; any failure leaves English.
  try {
    await setLocale(storedLocale(readStored<string | null>(LOCALE_KEY, null, (t) => t)));
  } catch {
    // English stays current
  }
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

void start();
