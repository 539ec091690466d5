// Releases the interface when an operation has kept it busy for too long.
import { useCallback, useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/i18n';
import type { Toast } from './Toast';

export const WATCHDOG_MS = 90000;

export function useBusyWatchdog(setToast: (toast: Toast | null) => void) {
  const [busy, setBusyState] = useState(false);
  const busyRef = useRef(false);
  const [switchingTo, setSwitchingTo] = useState<string | null>(null);

  // The mirror is readable at once, before React re-renders.
  const setBusy = useCallback((value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  }, []);

  useEffect(() => {
    if (!busy) return;
    const timer = setTimeout(() => {
      // The running operation is not cancelled; its late answer is still handled by its caller.
      busyRef.current = false;
      setBusyState(false);
      setSwitchingTo(null);
      setToast({ severity: 'warning', text: translate('toast.watchdog') });
    }, WATCHDOG_MS);
    return () => clearTimeout(timer);
  }, [busy, setToast]);

  return { busy, setBusy, busyRef, switchingTo, setSwitchingTo };
}
