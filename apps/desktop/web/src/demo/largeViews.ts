// Generated answers for measuring the big views, made only when asked: a 100,000-line file with a change
// every 100 lines (working-tree diff, hunks or the whole file), a commit touching 5,000 files, a comparison
// of two refs changing 5,000 files, a blame of 20,000 lines and the insights of 200,000 commits. Opened in the demo by the folder name "large-views".
import type { BlameLine, BranchComparisonStat, CommitDiffStat, DiffLine, FileDiff, FileStat, Hunk, RepoInsights, Status } from '../api/records';

export const LARGE_FILE = 'data/measurements.csv';
export const LARGE_FILE_LINES = 100_000;
export const LARGE_COMMIT_FILES = 5_000;
export const LARGE_COMPARE_FILES = 5_000;
export const LARGE_BLAME_LINES = 20_000;
export const LARGE_INSIGHTS_COMMITS = 200_000;
const CHANGE_EVERY = 100;
const CONTEXT = 3;
const END = 1797400000;

export function isLargeViews(path: string): boolean {
  return /(?:^|\/)large-views$/.test(path);
}

export function largeStatus(): Status {
  return { branch: 'main', upstream: null, ahead: 0, behind: 0, files: [{ path: LARGE_FILE, origPath: null, index: 'unmodified', worktree: 'modified' }] } as Status;
}

const row = (k: number) => `${k},station-${k % 17},${((k * 7919) % 10007) / 100},${(k * 31) % 360},ok`;
const changed = (k: number) => `${k},station-${k % 17},${((k * 7919) % 10007) / 100},${(k * 31 + 5) % 360},checked`;

/** One hunk over new/old line ranges of the big file; the file is the same length on both sides. */
function fileHunk(from: number, to: number): Hunk {
  const lines: DiffLine[] = [];
  for (let k = from; k <= to; k++) {
    if (k % CHANGE_EVERY === CHANGE_EVERY / 2) {
      lines.push({ kind: 'removed', content: row(k), oldLineno: k, newLineno: null });
      lines.push({ kind: 'added', content: changed(k), oldLineno: null, newLineno: k });
    } else lines.push({ kind: 'context', content: row(k), oldLineno: k, newLineno: k });
  }
  const count = to - from + 1;
  return { oldStart: from, oldCount: count, newStart: from, newCount: count, header: `@@ -${from},${count} +${from},${count} @@`, lines };
}

/** The big file's working-tree diff: one hunk per change with three lines of context, or the whole file. */
export function largeFileDiff(context: number | null): FileDiff {
  const around = context ?? CONTEXT;
  const hunks: Hunk[] = [];
  if (around * 2 + 1 >= CHANGE_EVERY) hunks.push(fileHunk(1, LARGE_FILE_LINES));
  else
    for (let k = CHANGE_EVERY / 2; k <= LARGE_FILE_LINES; k += CHANGE_EVERY)
      hunks.push(fileHunk(Math.max(1, k - around), Math.min(LARGE_FILE_LINES, k + around)));
  return { path: LARGE_FILE, oldPath: null, binary: false, hunks };
}

// The commit: mostly small files, every 250th a few hundred lines, every 1000th over a thousand, one lockfile.
function commitFile(i: number): FileStat {
  const path = i === 0 ? 'package-lock.json' : `src/module-${String(Math.floor(i / 50)).padStart(3, '0')}/part-${i}.ts`;
  const big = i % 1000 === 999 ? 1400 : i % 250 === 249 ? 420 : 0;
  const added = big || 1 + ((i * 7) % 30);
  const deleted = big ? 0 : (i * 3) % 12;
  return { path, oldPath: null, status: deleted === 0 && i % 5 === 0 ? 'added' : 'modified', added, deleted, binary: false };
}

export function largeCommitStat(): CommitDiffStat {
  return { base: '0'.repeat(39) + '1', files: Array.from({ length: LARGE_COMMIT_FILES }, (_, i) => commitFile(i)) };
}

/** A file of the commit as hunks of up to six removed and six added lines between three lines of context. */
function commitFileDiff(i: number): FileDiff {
  const s = commitFile(i);
  const hunks: Hunk[] = [];
  let added = s.added;
  let deleted = s.deleted;
  let at = 10;
  while (added > 0 || deleted > 0) {
    const d = Math.min(6, deleted);
    const a = Math.min(6, added);
    const lines: DiffLine[] = [];
    let o = at;
    let n = at;
    for (let c = 0; c < CONTEXT; c++) lines.push({ kind: 'context', content: `  const value${o} = read(${o});`, oldLineno: o++, newLineno: n++ });
    for (let c = 0; c < d; c++) lines.push({ kind: 'removed', content: `  total += value${o} * ${c + 1};`, oldLineno: o++, newLineno: null });
    for (let c = 0; c < a; c++) lines.push({ kind: 'added', content: `  total += value${n} * ${c + 2}; // scaled`, oldLineno: null, newLineno: n++ });
    for (let c = 0; c < CONTEXT; c++) lines.push({ kind: 'context', content: `  check(value${o});`, oldLineno: o++, newLineno: n++ });
    hunks.push({ oldStart: at, oldCount: CONTEXT * 2 + d, newStart: at, newCount: CONTEXT * 2 + a, header: `@@ -${at},${CONTEXT * 2 + d} +${at},${CONTEXT * 2 + a} @@ function part${i}()`, lines });
    added -= a;
    deleted -= d;
    at = o + 20;
  }
  return { path: s.path, oldPath: null, binary: false, hunks };
}

/** The comparison's files: the commit's without its lockfile, and one module file more, so the last file in
 *  tree order is a small one that loads when shown. */
export function largeCompareFiles(): FileStat[] {
  return Array.from({ length: LARGE_COMPARE_FILES }, (_, k) => commitFile(k + 1));
}

let commitIndex: Map<string, number> | null = null;
/** The diffs of the named files of the commit or the comparison. */
export function largeCommitDiffs(paths: readonly string[]): FileDiff[] {
  if (!commitIndex) {
    commitIndex = new Map();
    for (let i = 0; i <= Math.max(LARGE_COMMIT_FILES - 1, LARGE_COMPARE_FILES); i++) commitIndex.set(commitFile(i).path, i);
  }
  const index = commitIndex;
  return paths.flatMap((p) => (index.has(p) ? [commitFileDiff(index.get(p)!)] : []));
}

/** A commit id that looks like one: forty hex digits spread from n. */
const fakeOid = (n: number) => Array.from({ length: 5 }, (_, k) => ((Math.imul(n + k * 7919, 2654435761) >>> 0).toString(16).padStart(8, '0'))).join('');

const PEOPLE = ['Ingrid Solberg', '李娜', 'Tomas Eklund', 'Aino Virtanen', 'Mateus Costa', 'Priya Raman'];

/** Runs of 1 to 30 lines from 400 commits of different ages; a few uncommitted lines in the middle. */
export function largeBlame(): BlameLine[] {
  const out: BlameLine[] = [];
  let run = 0;
  for (let k = 1; k <= LARGE_BLAME_LINES; ) {
    const length = 1 + ((run * 13) % 30);
    const c = (run * 37) % 400;
    const uncommitted = k > 10_000 && k <= 10_004;
    for (let j = 0; j < length && k <= LARGE_BLAME_LINES; j++, k++)
      out.push({
        oid: uncommitted ? '0'.repeat(40) : fakeOid(c + 1),
        lineNo: k,
        author: uncommitted ? 'Not Committed Yet' : PEOPLE[c % PEOPLE.length],
        authorTime: uncommitted ? 0 : END - c * 86400 * 3,
        summary: uncommitted ? '' : `Tune the reader for batch ${c}`,
        content: `    result.push(parseRow(rows[${k}], options)); // ${row(k)}`,
      });
    run++;
  }
  return out;
}

/** The aggregate the back end makes of 200,000 commits (8 contributors, 12 buckets), made the same way. */
export function largeInsights(): RepoInsights {
  const byEmail = new Map<string, { name: string; commits: number }>();
  let first = Infinity;
  let last = -Infinity;
  const times = new Float64Array(LARGE_INSIGHTS_COMMITS);
  for (let i = 0; i < LARGE_INSIGHTS_COMMITS; i++) {
    const who = (i * 7 + (i % 13)) % 300;
    const email = `dev${who}@example.org`;
    const e = byEmail.get(email) ?? { name: `${PEOPLE[who % PEOPLE.length]} ${who}`, commits: 0 };
    e.commits++;
    byEmail.set(email, e);
    const t = END - i * 900;
    times[i] = t;
    if (t < first) first = t;
    if (t > last) last = t;
  }
  const contributors = [...byEmail].map(([email, e]) => ({ name: e.name, email, commits: e.commits }));
  contributors.sort((a, b) => b.commits - a.commits || (a.name < b.name ? -1 : a.name > b.name ? 1 : a.email < b.email ? -1 : 1));
  const width = Math.max(1, Math.floor((last - first) / 12));
  const activity = Array.from({ length: 12 }, (_, i) => ({ start: first + i * width, commits: 0 }));
  for (const t of times) activity[Math.min(11, Math.floor((t - first) / width))].commits++;
  return {
    totalCommits: LARGE_INSIGHTS_COMMITS, contributorCount: byEmail.size, branchCount: 42, tagCount: 310,
    firstCommit: first, lastCommit: last, contributors: contributors.slice(0, 8), activity,
  };
}

interface AnswerMeasure {
  /** the first answer of this kind: its size, its JSON parse and its arrival on the page's clock */
  bytes: number;
  parseMs: number;
  arrivedAt: number;
  /** how many answers of this kind arrived */
  count: number;
}

/**
 * The answer as the desktop bridge hands it over: parsed from its JSON text. When a benchmark asks
 * (window.__viewMeasure), the first answer of each kind records its size, its parse time and its arrival.
 */
export function viewAnswer<T>(kind: string, value: T): T {
  return parseAnswer(kind, JSON.stringify(value));
}

/**
 * The answer in a task of its own, as the desktop bridge's answers arrive: what the page does for the
 * asking click (its own render) is done before the answer, not counted after it.
 */
function answerLater<T>(kind: string, value: T): Promise<T> {
  const text = JSON.stringify(value);
  return new Promise((done) => setTimeout(() => done(parseAnswer<T>(kind, text)), 0));
}

/**
 * The answer after the page's next frame: git takes tens of ms to diff a 100,000-line file, so the
 * asking click's own frame is painted before the answer arrives (as in the desktop window).
 */
function answerAfterFrame<T>(kind: string, value: T): Promise<T> {
  const text = JSON.stringify(value);
  const nextFrame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f: () => void) => setTimeout(f, 0);
  return new Promise((done) => nextFrame(() => setTimeout(() => done(parseAnswer<T>(kind, text)), 0)));
}

function parseAnswer<T>(kind: string, text: string): T {
  const t0 = performance.now();
  const parsed = JSON.parse(text) as T;
  const m = (window as unknown as { __viewMeasure?: Record<string, AnswerMeasure> }).__viewMeasure;
  if (m) {
    const now = performance.now();
    const seen = m[kind];
    if (seen) seen.count++;
    else m[kind] = { bytes: text.length, parseMs: now - t0, arrivedAt: now, count: 1 };
  }
  return parsed;
}

type Backend = Record<string, (...args: never[]) => unknown>;

/**
 * git takes seconds for a blame of 20,000 lines and most of one for the insights of 200,000 commits, in the
 * back end, while the page goes on: what the page started when asking (the dialog's opening, the menu's
 * closing: transitions of about 200 ms) is over by the answer. Made here on the page's thread, which would
 * hold those up and leave their ends to run right after the answer, the answer is made and handed over this
 * long after the page's next frame, in a task of its own.
 */
const BACK_END_MS = 300;

/** An answer made and handed over in a task BACK_END_MS after the page's next frame. */
const afterBackEnd = <T>(kind: string, make: () => T): Promise<T> =>
  new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(viewAnswer(kind, make())), BACK_END_MS)));

/**
 * The same for a diff batch, whose making (the back end's work in the window, 10-15 ms of the page's
 * thread here) waits behind the page's own pending tasks where the browser can tell (a background task):
 * it does not delay what the frame that drew a view queued.
 */
const batchAfterNextFrame = <T>(make: () => T): Promise<T> =>
  new Promise((done) => requestAnimationFrame(() => {
    const s = (globalThis as { scheduler?: { postTask?: (f: () => void, o: { priority: string }) => Promise<unknown> } }).scheduler;
    if (s?.postTask) void s.postTask(() => done(make()), { priority: 'background' });
    else setTimeout(() => done(make()), 0);
  }));

/** The demo back end with the large-views folder answering from the generators above. */
export function withLargeViews(backend: Backend): Backend {
  const over: Record<string, (path: string, ...rest: never[]) => unknown> = {
    fetchOverview: async (path) => ({ ...((await backend.fetchOverview(path as never)) as object), status: largeStatus() }),
    fetchStatus: async () => largeStatus(),
    fileDiff: (_p, file: string, _staged: boolean, context?: number | null) =>
      answerAfterFrame('fileDiff', file === LARGE_FILE ? largeFileDiff(context ?? null) : { path: file, oldPath: null, binary: false, hunks: [] }),
    commitDiffStat: () => answerLater('commitDiffStat', largeCommitStat()),
    compareStat: async (path, ...rest) =>
      viewAnswer('compareStat', { ...((await backend.compareStat(path as never, ...rest)) as BranchComparisonStat), files: largeCompareFiles() }),
    // each batch answers in a task of its own, as the desktop bridge's answers arrive, and not before the
    // next frame: git takes longer than a frame for a batch, and in the window it works in the back end,
    // not on the page's thread as this generator does
    diffFiles: (_p, _b: string, _h: string, paths: string[]) =>
      batchAfterNextFrame(() => viewAnswer('diffFiles', largeCommitDiffs(paths))),
    // the page draws its dialog before the answer, which arrives in a task of its own
    blame: () => afterBackEnd('blame', largeBlame),
    insights: () => afterBackEnd('insights', largeInsights),
  };
  const out: Backend = { ...backend };
  for (const [name, answer] of Object.entries(over)) {
    const plain = backend[name] as (...a: unknown[]) => unknown;
    out[name] = ((path: string, ...rest: never[]) => (isLargeViews(path) ? answer(path, ...rest) : plain(path, ...rest))) as Backend[string];
  }
  return out;
}
