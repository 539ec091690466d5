// The pattern every administration dialog shares: load on opening, one operation at a time under a
// busy key, reload and a toast after success, the banner after a failure.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../api/errors';

export type ToastFn = (severity: 'success' | 'info' | 'warning' | 'error', text: string) => void;

export function useAdminList<T>(open: boolean, load: () => Promise<T>) {
  const [data, setData] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const loadRef = useRef(load);
  loadRef.current = load;
  const generation = useRef(0);

  const reload = useCallback(async () => {
    const g = ++generation.current;
    try {
      const d = await loadRef.current();
      if (g === generation.current) setData(d);
    } catch (e) {
      if (g === generation.current) setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    if (!open) return;
    setError(null);
    void reload();
  }, [open, reload]);

  /** Runs one operation under a busy key; answers whether it succeeded. */
  const run = useCallback(
    async (key: string, f: () => Promise<unknown>, success?: () => void): Promise<boolean> => {
      setBusy(key);
      setError(null);
      try {
        await f();
        await reload();
        success?.();
        return true;
      } catch (e) {
        setError(errorMessage(e));
        return false;
      } finally {
        setBusy(null);
      }
    },
    [reload],
  );
  return { data, error, setError, busy, run, reload };
}
