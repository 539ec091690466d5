import { describe, expect, it, vi } from 'vitest';
import { Updater, type FoundUpdate, type ProgressEvent, type UpdaterDeps, type UpdaterView } from './rules';

function harness(answers: Array<FoundUpdate | null | Error>, install?: (emit: (e: ProgressEvent) => void) => Promise<void>) {
  let clock = 1_000_000;
  const shown: UpdaterView[] = [];
  const deps: UpdaterDeps = {
    check: vi.fn(async () => {
      const a = answers.shift() ?? null;
      if (a instanceof Error) throw a;
      return a;
    }),
    appVersion: vi.fn(async () => '0.1.121'),
    downloadAndInstall: vi.fn(install ?? (async () => undefined)),
    cancel: vi.fn(async () => undefined),
    restart: vi.fn(async () => undefined),
    now: () => clock,
    show: (v) => shown.push(v),
  };
  return { u: new Updater(deps), deps, shown, tick: (ms: number) => (clock += ms), last: () => shown[shown.length - 1] };
}

describe('update checks', () => {
  it('two focus checks 10 s apart ask once; a forced check right after runs anyway', async () => {
    const h = harness([null, null, null]);
    await h.u.check(false);
    h.tick(10_000);
    await h.u.check(false);
    expect(h.deps.check).toHaveBeenCalledTimes(1);
    expect(h.shown).toEqual([]); // background checks that find nothing stay silent
    await h.u.check(true);
    expect(h.deps.check).toHaveBeenCalledTimes(2);
    expect(h.last()).toMatchObject({ state: 'current', version: '0.1.121' });
    h.tick(61_000);
    await h.u.check(false);
    expect(h.deps.check).toHaveBeenCalledTimes(3);
  });

  it('after an update was found a forced check re-shows it without asking again', async () => {
    const h = harness([{ version: '0.2.0' }]);
    await h.u.check(false);
    expect(h.last()).toMatchObject({ state: 'available', version: '0.2.0' });
    h.u.dismiss();
    await h.u.check(false);
    expect(h.last().state).toBe('idle');
    await h.u.check(true);
    expect(h.last()).toMatchObject({ state: 'available', version: '0.2.0' });
    expect(h.deps.check).toHaveBeenCalledTimes(1);
  });

  it('a failing check is silent in the background and "unreachable" when asked for', async () => {
    const h = harness([new Error('offline'), new Error('offline')]);
    await h.u.check(false);
    expect(h.shown).toEqual([]);
    await h.u.check(true);
    expect(h.last().state).toBe('unreachable');
  });

  it('nothing shows after the notifier stopped', async () => {
    const h = harness([{ version: '0.2.0' }]);
    const pending = h.u.check(false);
    h.u.stop();
    await pending;
    expect(h.shown).toEqual([]);
  });
});

describe('install', () => {
  it('turns progress events into a percentage, then restarts', async () => {
    const pcts: number[] = [];
    const h = harness([{ version: '0.2.0' }], async (emit) => {
      emit({ event: 'Started', data: { contentLength: 200 } });
      emit({ event: 'Progress', data: { chunkLength: 50 } });
      pcts.push(h.last().pct);
      emit({ event: 'Progress', data: { chunkLength: 149 } });
      pcts.push(h.last().pct);
      emit({ event: 'Progress', data: {} });
      emit({ event: 'Finished' });
    });
    await h.u.check(false);
    await h.u.install();
    expect(pcts).toEqual([25, 100]);
    expect(h.last().state).toBe('ready');
    expect(h.deps.restart).toHaveBeenCalledTimes(1);
  });

  it('without a length the bar stays at 0 until finished', async () => {
    const h = harness([{ version: '0.2.0' }], async (emit) => {
      emit({ event: 'Started', data: {} });
      emit({ event: 'Progress', data: { chunkLength: 10 } });
      expect(h.last()).toMatchObject({ state: 'downloading', pct: 0 });
    });
    await h.u.check(false);
    await h.u.install();
    expect(h.last().state).toBe('ready');
  });

  it.each([
    ['a refused download shows the failure', 'update_refused', null],
    ['a folder it cannot write offers the download page', 'update_not_writable', 'https://example.test/releases/latest'],
  ])('%s', async (_n, code, page) => {
    const h = harness([{ version: '0.2.0', downloadPage: 'https://example.test/releases/latest' }], async () => {
      throw Object.assign(new Error('no'), { code });
    });
    await h.u.check(false);
    await h.u.install();
    expect(h.last()).toMatchObject({ state: 'error', manualPage: page });
    expect(h.deps.restart).not.toHaveBeenCalled();
  });

  it('a cancelled download offers the same update again; cancel asks only while downloading', async () => {
    let fail: (e: unknown) => void = () => undefined;
    const h = harness([{ version: '0.2.0' }], (emit) => {
      emit({ event: 'Started', data: { contentLength: 100 } });
      emit({ event: 'Progress', data: { chunkLength: 40 } });
      return new Promise((_ok, no) => (fail = no));
    });
    await h.u.cancel();
    expect(h.deps.cancel).not.toHaveBeenCalled();
    await h.u.check(false);
    const running = h.u.install();
    expect(h.last()).toMatchObject({ state: 'downloading', pct: 40 });
    await h.u.cancel();
    expect(h.deps.cancel).toHaveBeenCalledTimes(1);
    fail(Object.assign(new Error('cancelled'), { code: 'update_cancelled' }));
    await running;
    expect(h.last()).toMatchObject({ state: 'available', version: '0.2.0', pct: 0, manualPage: null });
    expect(h.deps.restart).not.toHaveBeenCalled();
  });
});
