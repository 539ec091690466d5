// A/B of bench/big_views.mjs's first-screen figure: one view opened in fresh pages of several built demo
// pages in turn (e.g. main's and a branch's), round after round, with the median of each; on a shared,
// loaded machine alternating keeps the load alike for both. "click" is the time from the opening click to the
// first painted rows, as big_views.mjs prints it. "commitlines" waits for the first diff lines
// of the commit detail (and counts the file batches answered by then). Each opening also prints the frames
// that ran between the answer and the one that drew the rows, and the main thread's busy time meanwhile.
// usage: node bench/first_paint_ab.mjs <diff|whole|commit|commitlines|compare|blame|insights> <rounds> DIR...
import { frameFigures, launchPage, openLargeViews, serve, traceMainThread, viewScenarios } from './page.mjs';
const [which, roundsArg, ...dirs] = process.argv.slice(2);
const rounds = Number(roundsArg);
const servers = await Promise.all(dirs.map((d) => serve(d)));
const { browser, page: first } = await launchPage();
await first.close();
async function one(server) {
  const page = await openLargeViews(browser, server);
  const S = viewScenarios(page);
  if (which === 'whole') {
    await page.locator('[data-testid="unstaged-row"]').first().click();
    await page.locator('[data-testid="diff-body"] [data-kind]').first().waitFor({ timeout: 120000 });
  }
  await page.waitForTimeout(500);
  const [kind, sel, act] = S[which];
  await page.evaluate(([k, s]) => { delete window.__viewMeasure[k]; delete window.__viewMeasure.diffFiles; window.__watchPaint(k, s); }, [kind, sel]);
  const stopTrace = process.env.BENCH_NO_TRACE ? null : await traceMainThread(page);
  const clicked = Date.now();
  await act();
  await page.waitForFunction(() => window.__painted !== undefined, null, { timeout: 180000 });
  const m = { ...(await page.evaluate(() => window.__painted)), click: Date.now() - clicked };
  m.main = stopTrace && (await stopTrace(m));
  await page.close();
  return m;
}
const res = dirs.map(() => []);
for (let r = 0; r < rounds; r++)
  for (let i = 0; i < dirs.length; i++) {
    const m = await one(servers[i]);
    res[i].push(m);
    console.log(`${dirs[i]}: parse ${m.parseMs.toFixed(1)} work ${(m.paintedAt - m.arrivedAt).toFixed(1)} frame ${(m.frameAt - m.arrivedAt).toFixed(1)} click ${m.click}${which.startsWith('commit') ? ` batches ${m.batches}` : ''}; ${frameFigures(m, m.main)}`);
  }
const med = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
for (let i = 0; i < dirs.length; i++)
  console.log(`MEDIAN ${dirs[i]}: parse ${med(res[i].map((m) => m.parseMs)).toFixed(1)} work ${med(res[i].map((m) => m.paintedAt - m.arrivedAt)).toFixed(1)} frame ${med(res[i].map((m) => m.frameAt - m.arrivedAt)).toFixed(1)} ratio ${med(res[i].map((m) => (m.paintedAt - m.arrivedAt) / m.parseMs)).toFixed(2)} click ${med(res[i].map((m) => m.click))}` +
    ` frames between ${med(res[i].map((m) => m.framesBefore))}${res[i][0].main ? ` busy ${med(res[i].map((m) => m.main.busy)).toFixed(1)} (answer's task ${med(res[i].map((m) => m.main.answer)).toFixed(1)})` : ''}`);
await browser.close();
servers.forEach((s) => s.close());
