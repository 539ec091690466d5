// Profile: what the page does between a big view's answer and the frame that draws its first rows
// (the window that bench/big_views.mjs measures), from a chromium trace of that one opening: trace events
// in the window, the frames over 2 ms, JS self time by function, and the JS that forced each style or
// layout pass. Build the demo page unminified for readable names:
//   npx vite build --mode demo --minify false --outDir /tmp/demo
// usage: node bench/first_paint_profile.mjs <diff|whole|commit|commitlines|compare|blame|insights> [--dist DIR]
//        (the trace is kept in $TMPDIR/first-paint-<view>.json for chrome://tracing)
import { rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDemo, launchPage, openLargeViews, serve, viewScenarios } from './page.mjs';

const which = process.argv[2] ?? 'diff';
const distArg = process.argv.indexOf('--dist');
const root = distArg > 0 ? process.argv[distArg + 1] : buildDemo('tarnvik-first-paint-');
const server = await serve(root);
const { browser, page: first } = await launchPage();
await first.close();
const page = await openLargeViews(browser, server);
const S = viewScenarios(page, 'diffFiles');
if (which === 'whole') {
  await page.locator('[data-testid="unstaged-row"]').first().click();
  await page.locator('[data-testid="diff-body"] [data-kind]').first().waitFor({ timeout: 120000 });
}
await page.waitForTimeout(1000);
const [kind, sel, act] = S[which];
const cdp = await page.context().newCDPSession(page);
const events = [];
cdp.on('Tracing.dataCollected', (d) => events.push(...d.value));
const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
await cdp.send('Tracing.start', { categories: 'devtools.timeline,blink.user_timing,v8.execute,disabled-by-default-devtools.timeline,disabled-by-default-v8.cpu_profiler', transferMode: 'ReportEvents' });
const zero = await page.evaluate(([k, s]) => { delete window.__viewMeasure[k]; window.__watchPaint(k, s); performance.mark('vp-zero'); return performance.now(); }, [kind, sel]);
await act();
await page.waitForFunction(() => window.__painted !== undefined, null, { timeout: 180000 });
const m = await page.evaluate(() => window.__painted);
await page.waitForTimeout(300);
await cdp.send('Tracing.end');
await done;
writeFileSync(join(tmpdir(), `first-paint-${which}.json`), JSON.stringify({ traceEvents: events }));
const mark = events.find((e) => e.name === 'vp-zero');
const toTs = (t) => mark.ts + (t - zero) * 1000;
const from = toTs(m.arrivedAt), to = toTs(m.paintedAt), frame = toTs(m.frameAt);
console.log(`${which}: parse ${m.parseMs.toFixed(1)} ms; work ${(m.paintedAt - m.arrivedAt).toFixed(1)} ms; to frame ${(m.frameAt - m.arrivedAt).toFixed(1)} ms; count ${m.count}`);
// main thread: the renderer thread holding the mark
const main = events.filter((e) => e.pid === mark.pid && e.tid === mark.tid);
const top = main.filter((e) => e.ph === 'X' && e.ts + (e.dur ?? 0) > from && e.ts < to);
const byName = {};
for (const e of top) {
  const d = (Math.min(to, e.ts + e.dur) - Math.max(from, e.ts)) / 1000;
  (byName[e.name] ??= { n: 0, ms: 0 }); byName[e.name].n++; byName[e.name].ms += d;
}
console.log('trace events overlapping [answer, painted] (ms, nested counted twice):');
for (const [n, v] of Object.entries(byName).sort((a, b) => b[1].ms - a[1].ms).slice(0, 25)) console.log(`  ${v.ms.toFixed(1).padStart(8)}  x${v.n}  ${n}`);
// timeline of the big ones
console.log('timeline (>2 ms, relative to answer):');
for (const e of top.filter((e) => e.dur > 2000).sort((a, b) => a.ts - b.ts).slice(0, 60)) {
  const a = e.args?.data ?? {};
  console.log(`  +${((e.ts - from) / 1000).toFixed(1).padStart(7)} ${(e.dur / 1000).toFixed(1).padStart(7)} ${e.name} ${a.functionName ?? a.url?.slice(-40) ?? a.type ?? ''}`);
}
console.log(`  frame at +${((frame - from) / 1000).toFixed(1)}`);
// cpu profile samples within window
const chunks = events.filter((e) => e.name === 'ProfileChunk' && e.pid === mark.pid);
const nodes = new Map();
let t = null; const samples = [];
const prof = events.find((e) => e.name === 'Profile' && e.pid === mark.pid);
if (prof) t = prof.args.data.startTime;
for (const c of chunks) {
  const d = c.args.data;
  for (const n of d.cpuProfile?.nodes ?? []) nodes.set(n.id, n);
  const s = d.cpuProfile?.samples ?? []; const dt = d.timeDeltas ?? [];
  for (let i = 0; i < s.length; i++) { t += dt[i]; samples.push([t, s[i]]); }
}
const parentOf = new Map();
for (const n of nodes.values()) { for (const c of n.children ?? []) parentOf.set(c, n.id); if (n.parent !== undefined) parentOf.set(n.id, n.parent); }
const self = {}; const incl = {}; const byComp = {};
let prev = null;
for (const [ts, id] of samples) {
  if (prev && prev[0] >= from && prev[0] < to) {
    const dt = (ts - prev[0]) / 1000;
    const n = nodes.get(prev[1]);
    const key = `${n.callFrame.functionName || '(anon)'} ${(n.callFrame.url ?? '').split('/').pop()}:${n.callFrame.lineNumber}`;
    self[key] = (self[key] ?? 0) + dt;
    let comp = '(none)';
    for (let x = prev[1]; x !== undefined; x = parentOf.get(x)) {
      const f = nodes.get(x).callFrame.functionName || '';
      if (/^[A-Z][A-Za-z0-9$]{3,}$/.test(f) && !/^(Object|Array|Function|Promise)$/.test(f)) { comp = f; break; }
    }
    byComp[comp] = (byComp[comp] ?? 0) + dt;
    const seen = new Set();
    for (let x = prev[1]; x !== undefined; x = parentOf.get(x)) {
      const nn = nodes.get(x); const k = `${nn.callFrame.functionName || '(anon)'} ${(nn.callFrame.url ?? '').split('/').pop()}:${nn.callFrame.lineNumber}`;
      if (!seen.has(k)) { seen.add(k); incl[k] = (incl[k] ?? 0) + dt; }
    }
  }
  prev = [ts, id];
}
console.log('self time (ms) in window:');
for (const [k, v] of Object.entries(self).sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`  ${v.toFixed(1).padStart(7)} ${k}`);
console.log('by innermost component (ms):');
for (const [k, v] of Object.entries(byComp).sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log(`  ${v.toFixed(1).padStart(7)} ${k}`);
console.log('inclusive (ms) in window:');
for (const [k, v] of Object.entries(incl).sort((a, b) => b[1] - a[1]).slice(0, 70)) console.log(`  ${v.toFixed(1).padStart(7)} ${k}`);


if (distArg < 0) rmSync(root, { recursive: true, force: true });
// who forced style/layout: the JS stack of the samples inside each big forced recalc
console.log('forced style/layout (>3 ms) and the JS around them:');
for (const e of top.filter((e) => (e.name === 'Layout' || e.name === 'UpdateLayoutTree') && e.dur > 3000)) {
  const inside = samples.filter(([ts]) => ts >= e.ts && ts <= e.ts + e.dur);
  const cnt = {};
  for (const [, id] of inside) {
    const names = [];
    for (let x = id; x !== undefined && names.length < 8; x = parentOf.get(x)) { const f = nodes.get(x).callFrame; if (f.url) names.push(`${f.functionName || '(anon)'}:${f.lineNumber}`); }
    const k = names.join(' < ');
    cnt[k] = (cnt[k] ?? 0) + 1;
  }
  console.log(`  +${((e.ts - from) / 1000).toFixed(1)} ${e.name} ${(e.dur / 1000).toFixed(1)} ms`);
  for (const [k, v] of Object.entries(cnt).sort((a, b) => b[1] - a[1]).slice(0, 2)) console.log(`     ${v}x ${k.slice(0, 300)}`);
}
await browser.close(); server.close();
